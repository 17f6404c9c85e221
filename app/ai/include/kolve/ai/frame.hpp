#pragma once
// What the three service commands share: finding the API key, checking the
// base URL and the proxy, building the HTTP client and the failure texts.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kolve/http/client.hpp"

namespace kolve::ai {

// What the credential store answers for a provider: the stored key, or the
// store's failure to open the provider's entry. Neither means nothing stored
// (or not readable).
struct KeyLookup {
  std::optional<std::string> key;
  std::optional<std::string> open_failure;
};
using KeySource = std::function<KeyLookup(const std::string& provider)>;

// What the commands get from the program around them.
struct AiServices {
  KeySource keys;                      // the credential store; empty: nothing stored
  std::optional<std::string> ca_file;  // root certificates; none: the system's
  http::EnvLookup env;                 // environment proxies; empty: the process environment
};

template <class T>
struct Checked {
  std::optional<T> value;
  std::string error;
  bool ok() const { return value.has_value(); }
};

inline constexpr std::string_view kNoKeyText = "\xE6\x9C\xAA\xE9\x85\x8D\xE7\xBD\xAE API Key";  // 未配置 API Key
inline constexpr std::string_view kBaseUrlText =
    "\xE6\x8E\xA5\xE5\x8F\xA3\xE5\x9C\xB0\xE5\x9D\x80\xE5\xBF\x85\xE9\xA1\xBB\xE4\xBB\xA5 http:// \xE6\x88\x96 "
    "https:// \xE5\xBC\x80\xE5\xA4\xB4";  // 接口地址必须以 http:// 或 https:// 开头
inline constexpr std::string_view kProxyUrlText =
    "\xE4\xBB\xA3\xE7\x90\x86\xE5\x9C\xB0\xE5\x9D\x80\xE5\xBF\x85\xE9\xA1\xBB\xE4\xBB\xA5 "
    "http://\xE3\x80\x81https:// \xE6\x88\x96 socks5:// \xE5\xBC\x80\xE5\xA4\xB4";  // 代理地址必须以 http://、https:// 或 socks5:// 开头

inline constexpr std::chrono::seconds kConnectLimit{15};
inline constexpr std::chrono::seconds kShortLimit{30};
inline constexpr std::chrono::seconds kChatLimit{600};

Checked<std::string> resolve_api_key(const std::string& provider, const std::optional<std::string>& key,
                                     const KeySource& keys);
// Empty error text on success.
std::string check_base_url(std::string_view base_url);
std::string check_proxy_url(std::string_view proxy);

struct BuiltClient {
  std::optional<http::Client> client;
  std::string error;
};
BuiltClient build_http_client(std::chrono::seconds total_limit, const std::optional<std::string>& proxy,
                              const AiServices& services);

std::string error_chain_text(const http::Failure& failure);

// What a service may send before the command stops reading: the body of an
// error answer is kept up to kErrorBodyLimit bytes (the rest is dropped and
// the text marked as cut); a model list past kModelListLimit fails the call.
inline constexpr std::size_t kErrorBodyLimit = 64 * 1024;
inline constexpr std::size_t kModelListLimit = 4 * 1024 * 1024;
inline constexpr std::string_view kCutMark = "…（已截断）";
inline constexpr std::string_view kModelListTooLargeText = "模型列表过大（超过 4 MiB）";

// The body of an error answer as it arrives, kept up to kErrorBodyLimit.
class ErrorBody {
 public:
  // False once the limit is reached: the transfer can stop there.
  bool append(std::string_view chunk);
  // The kept bytes as UTF-8 (invalid sequences as U+FFFD), cut at a
  // character boundary and followed by kCutMark when bytes were dropped.
  std::string text() const;

 private:
  std::string bytes_;
  bool cut_ = false;
};

// "接口 401 Unauthorized：body"
std::string status_failure_text(int status, std::string_view body);
// "接口报错：message"
std::string provider_failure_text(std::string_view message);
// "接口返回 401 Unauthorized"
std::string models_status_text(int status);

// The request headers every service call carries: Authorization with the key.
std::string bearer(std::string_view key);
// A key with CR, LF or NUL cannot form a header value.
bool header_value_ok(std::string_view value);

}  // namespace kolve::ai
