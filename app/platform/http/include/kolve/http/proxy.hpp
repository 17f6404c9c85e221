#pragma once
// Proxy URLs: a proxy given for a request, or the one the environment names
// (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, in upper or lower case).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kolve/http/failure.hpp"

namespace kolve::http {

// Looks an environment variable up; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvLookup process_environment();

struct ProxyUrlResult {
  bool ok = false;
  std::string url;  // scheme://[user:pass@]host:port, the port always written
  Failure failure;
};

// Reads a proxy URL with the scheme http, https, socks5 (or socks5h, socks4,
// socks4a); a missing port becomes 80, 443 or 1080 by scheme. A text without
// a scheme is read as an http proxy. The failure text never repeats the URL
// (it may carry credentials).
ProxyUrlResult parse_proxy_url(std::string_view text);

// True when NO_PROXY (a comma-separated list of host names, domain suffixes,
// IP addresses or IPv4 CIDR blocks, or "*") exempts the host.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host);

// The proxy the environment names for a request to the URL: HTTP_PROXY for
// http:// targets, HTTPS_PROXY for https:// targets, ALL_PROXY for both, each
// in upper case first, then in lower case; none when NO_PROXY / no_proxy
// exempts the target's host, when nothing is set or when the set value is not
// a proxy URL.
std::optional<std::string> proxy_from_environment(std::string_view target_url, const EnvLookup& env);

}  // namespace kolve::http
