/*
 * Prepares an AI request and words its failures: it picks the key, checks the addresses, builds
 * the HTTP client and collects a bounded error body. The two URL checks return an empty string
 * when the address is accepted and the text to show otherwise. ErrorBody is filled through append
 * until that returns false, then read with text.
 */
#include "kolve/ai/frame.hpp"

#include <algorithm>

#include "kolve/ai/text.hpp"
#include "kolve/http/status.hpp"

namespace kolve::ai {

Checked<std::string> resolve_api_key(const std::string& provider, const std::optional<std::string>& key,
                                     const KeySource& keys) {
  // A key given by the caller wins, and an empty one counts as not given. After that a failure to
  // open the key store is reported ahead of the plain "no key" text.
  if (key && !key->empty()) return {*key, {}};
  KeyLookup found = keys ? keys(provider) : KeyLookup{};
  if (found.open_failure) return {std::nullopt, *found.open_failure};
  if (found.key) return {*found.key, {}};
  return {std::nullopt, std::string(kNoKeyText)};
}

std::string check_base_url(std::string_view base_url) {
  std::string_view t = trim_unicode(base_url);
  if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0) return {};
  return std::string(kBaseUrlText);
}

std::string check_proxy_url(std::string_view proxy) {
  std::string_view t = trim_unicode(proxy);
  if (t.empty() || t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0 || t.rfind("socks5://", 0) == 0) return {};
  return std::string(kProxyUrlText);
}

BuiltClient build_http_client(std::chrono::seconds total_limit, const std::optional<std::string>& proxy,
                              const AiServices& services) {
  http::ClientConfig config;
  config.connect_timeout = kConnectLimit;
  config.total_timeout = total_limit;
  config.ca_file = services.ca_file;
  config.env = services.env;
  if (proxy) {
    std::string_view t = trim_unicode(*proxy);
    if (!t.empty()) config.proxy = std::string(t);
  }
  BuiltClient built;
  try {
    auto made = http::Client::build(std::move(config));
    if (made.client) built.client = std::move(made.client);
    else built.error = error_chain_text(made.failure);
  } catch (const std::exception& e) {
    built.error = e.what();
  }
  return built;
}

std::string error_chain_text(const http::Failure& failure) { return http::chain_text(failure); }

bool ErrorBody::append(std::string_view chunk) {
  if (cut_) return false;
  // Takes at most one byte beyond the limit, which shows whether the cut falls inside a character.
  // With a limit of 10 and 8 bytes held, 3 more are taken; a body of exactly 10 bytes is not
  // marked as cut.
  bytes_.append(chunk.substr(0, kErrorBodyLimit + 1 - std::min(bytes_.size(), kErrorBodyLimit)));
  if (bytes_.size() <= kErrorBodyLimit) return true;
  // The first dropped byte continues a character: that character goes too.
  std::size_t end = kErrorBodyLimit;
  // Three steps are enough, as a UTF-8 character has at most three continuation bytes.
  for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(bytes_[end]) & 0xC0) == 0x80; ++i) --end;
  bytes_.resize(end);
  cut_ = true;
  return false;
}

std::string ErrorBody::text() const {
  std::string text = decode_utf8_lossy(bytes_);
  if (cut_) text += kCutMark;
  return text;
}

std::string status_failure_text(int status, std::string_view body) {
  return "\xE6\x8E\xA5\xE5\x8F\xA3 " + http::status_text(status) + "\xEF\xBC\x9A" + std::string(body);
}

std::string provider_failure_text(std::string_view message) {
  return "\xE6\x8E\xA5\xE5\x8F\xA3\xE6\x8A\xA5\xE9\x94\x99\xEF\xBC\x9A" + std::string(message);
}

std::string models_status_text(int status) {
  return "\xE6\x8E\xA5\xE5\x8F\xA3\xE8\xBF\x94\xE5\x9B\x9E " + http::status_text(status);
}

std::string bearer(std::string_view key) { return "Bearer " + std::string(key); }

// A line break would end the header early and turn the rest of the value into another header line.
bool header_value_ok(std::string_view value) {
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

}  // namespace kolve::ai
