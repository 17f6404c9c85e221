#include "kolve/http/proxy.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kolve::http {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlString owned(raw);
  return std::string(raw);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::optional<std::string> non_empty_env(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || trim_ascii(*value).empty()) return std::nullopt;
  return std::string(trim_ascii(*value));
}

// Host of a URL without brackets, lower case.
std::optional<std::string> url_host(std::string_view text) {
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host) return std::nullopt;
  std::string h = lower_ascii(*host);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

bool ipv4_in_cidr(std::string_view host, std::string_view entry) {
  auto slash = entry.find('/');
  if (slash == std::string_view::npos) return false;
  std::string network(entry.substr(0, slash));
  std::string bits_text(entry.substr(slash + 1));
  if (bits_text.empty() || bits_text.size() > 2 ||
      !std::all_of(bits_text.begin(), bits_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  int bits = std::stoi(bits_text);
  if (bits > 32) return false;
  in_addr net{}, addr{};
  if (inet_pton(AF_INET, network.c_str(), &net) != 1) return false;
  if (inet_pton(AF_INET, std::string(host).c_str(), &addr) != 1) return false;
  uint32_t mask = bits == 0 ? 0u : (~0u << (32 - bits));
  return (ntohl(net.s_addr) & mask) == (ntohl(addr.s_addr) & mask);
}

bool same_ip(std::string_view a, std::string_view b) {
  unsigned char x[16], y[16];
  std::string sa(a), sb(b);
  if (inet_pton(AF_INET6, sa.c_str(), x) == 1 && inet_pton(AF_INET6, sb.c_str(), y) == 1)
    return std::memcmp(x, y, 16) == 0;
  return false;
}

}  // namespace

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ProxyUrlResult parse_proxy_url(std::string_view raw) {
  ProxyUrlResult result;
  std::string text(trim_ascii(raw));
  if (text.find("://") == std::string::npos) text = "http://" + text;
  UrlHandle url(curl_url());
  CURLUcode rc =
      url ? curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) : CURLUE_OUT_OF_MEMORY;
  if (rc != CURLUE_OK) {
    result.failure = {"builder error", {"invalid proxy URL", curl_url_strerror(rc)}};
    return result;
  }
  std::string scheme = lower_ascii(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
  const char* default_port = nullptr;
  if (scheme == "http") default_port = "80";
  else if (scheme == "https") default_port = "443";
  else if (scheme == "socks5" || scheme == "socks5h" || scheme == "socks4" || scheme == "socks4a")
    default_port = "1080";
  if (default_port == nullptr) {
    result.failure = {"builder error", {"invalid proxy URL", "unsupported proxy scheme"}};
    return result;
  }
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) {
    result.failure = {"builder error", {"invalid proxy URL", "no host in proxy URL"}};
    return result;
  }
  if (!url_part(url.get(), CURLUPART_PORT)) curl_url_set(url.get(), CURLUPART_PORT, default_port, 0);
  auto whole = url_part(url.get(), CURLUPART_URL);
  if (!whole) {
    result.failure = {"builder error", {"invalid proxy URL"}};
    return result;
  }
  // curl writes a trailing "/" path; a proxy URL has no path of its own.
  std::string out = *whole;
  if (!out.empty() && out.back() == '/') out.pop_back();
  result.ok = true;
  result.url = out;
  return result;
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host_in) {
  std::string host = lower_ascii(host_in);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  while (!host.empty() && host.back() == '.') host.pop_back();
  size_t start = 0;
  while (start <= no_proxy.size()) {
    size_t comma = no_proxy.find(',', start);
    if (comma == std::string_view::npos) comma = no_proxy.size();
    std::string entry = lower_ascii(trim_ascii(no_proxy.substr(start, comma - start)));
    start = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.size() >= 2 && entry.front() == '[') {
      auto close = entry.find(']');
      if (close != std::string::npos) entry = entry.substr(1, close - 1);
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
      entry = entry.substr(0, entry.find(':'));  // host:port, the port is not compared
    }
    if (entry.find('/') != std::string::npos) {
      if (ipv4_in_cidr(host, entry)) return true;
      continue;
    }
    if (entry == host || same_ip(entry, host)) return true;
    std::string domain = entry;
    if (domain.rfind("*.", 0) == 0) domain = domain.substr(2);
    else if (domain.front() == '.') domain = domain.substr(1);
    while (!domain.empty() && domain.back() == '.') domain.pop_back();
    if (domain.empty()) continue;
    if (host == domain) return true;
    if (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
        host[host.size() - domain.size() - 1] == '.')
      return true;
  }
  return false;
}

std::optional<std::string> proxy_from_environment(std::string_view target_url, const EnvLookup& env) {
  std::string target(target_url);
  std::string scheme = lower_ascii(target.substr(0, target.find("://")));
  auto host = url_host(target);
  if (!host) return std::nullopt;
  auto no_proxy = non_empty_env(env, "NO_PROXY");
  if (!no_proxy) no_proxy = non_empty_env(env, "no_proxy");
  if (no_proxy && no_proxy_matches(*no_proxy, *host)) return std::nullopt;
  std::optional<std::string> chosen;
  if (scheme == "http") {
    chosen = non_empty_env(env, "HTTP_PROXY");
    if (!chosen) chosen = non_empty_env(env, "http_proxy");
  } else if (scheme == "https") {
    chosen = non_empty_env(env, "HTTPS_PROXY");
    if (!chosen) chosen = non_empty_env(env, "https_proxy");
  }
  if (!chosen) chosen = non_empty_env(env, "ALL_PROXY");
  if (!chosen) chosen = non_empty_env(env, "all_proxy");
  if (!chosen) return std::nullopt;
  auto parsed = parse_proxy_url(*chosen);
  if (!parsed.ok) return std::nullopt;
  return parsed.url;
}

}  // namespace kolve::http
