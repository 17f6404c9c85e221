#include <gtest/gtest.h>

#include <map>

#include "kolve/http/proxy.hpp"

using namespace kolve::http;

namespace {
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}
}  // namespace

TEST(ProxyUrl, FillsTheSchemesDefaultPort) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"socks5://127.0.0.1", "socks5://127.0.0.1:1080"},
      {"socks5://proxy.example", "socks5://proxy.example:1080"},
      {"socks5://127.0.0.1:9050", "socks5://127.0.0.1:9050"},
      {"http://proxy.example", "http://proxy.example:80"},
      {"https://proxy.example", "https://proxy.example:443"},
      {"http://user:pass@proxy.example:3128", "http://user:pass@proxy.example:3128"},
      {"  http://10.0.0.1:8080/  ", "http://10.0.0.1:8080"},
      {"10.0.0.1:3128", "http://10.0.0.1:3128"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_proxy_url(c.in);
    ASSERT_TRUE(parsed.ok) << c.in;
    EXPECT_EQ(parsed.url, c.out) << c.in;
  }
}

TEST(ProxyUrl, RefusesWhatIsNoProxyUrlWithoutEchoingIt) {
  for (const char* bad : {"ftp://secret:hunter2@host:21", "http://", "http://exa mple:80", "gopher://x"}) {
    auto parsed = parse_proxy_url(bad);
    EXPECT_FALSE(parsed.ok) << bad;
    EXPECT_EQ(chain_text(parsed.failure).find("hunter2"), std::string::npos);
  }
}

TEST(NoProxy, MatchesHostsDomainsAddressesAndBlocks) {
  struct Case {
    const char* list;
    const char* host;
    bool match;
  } cases[] = {
      {"*", "anything.example", true},
      {"example.com", "example.com", true},
      {"example.com", "api.example.com", true},
      {".example.com", "api.example.com", true},
      {"*.example.com", "example.com", true},
      {"example.com", "badexample.com", false},
      {"EXAMPLE.com", "Api.Example.COM", true},
      {"localhost, 127.0.0.1", "127.0.0.1", true},
      {"10.0.0.0/8", "10.2.3.4", true},
      {"10.0.0.0/8", "11.2.3.4", false},
      {"192.168.1.0/24", "192.168.1.77", true},
      {"::1", "[::1]", true},
      {"example.com:8080", "example.com", true},
      {"", "example.com", false},
      {" , ", "example.com", false},
      {"other.org,example.com", "www.example.com", true},
  };
  for (const Case& c : cases) EXPECT_EQ(no_proxy_matches(c.list, c.host), c.match) << c.list << " / " << c.host;
}

TEST(EnvironmentProxy, ChoosesByTargetSchemeInEitherCase) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* target;
    std::optional<std::string> proxy;
  } cases[] = {
      {{{"HTTP_PROXY", "http://up:1"}}, "http://a.example/x", "http://up:1"},
      {{{"http_proxy", "http://low:2"}}, "http://a.example/x", "http://low:2"},
      {{{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:2"}}, "http://a.example/", "http://up:1"},
      {{{"HTTP_PROXY", "http://up:1"}}, "https://a.example/", std::nullopt},
      {{{"HTTPS_PROXY", "http://s:3"}}, "https://a.example/", "http://s:3"},
      {{{"https_proxy", "socks5://s"}}, "https://a.example/", "socks5://s:1080"},
      {{{"ALL_PROXY", "socks5://all:5"}}, "https://a.example/", "socks5://all:5"},
      {{{"all_proxy", "http://all:6"}}, "http://a.example/", "http://all:6"},
      {{{"HTTPS_PROXY", "http://s:3"}, {"ALL_PROXY", "http://all:6"}}, "https://a.example/", "http://s:3"},
      {{{"HTTP_PROXY", "http://up:1"}, {"NO_PROXY", "a.example"}}, "http://a.example/", std::nullopt},
      {{{"HTTP_PROXY", "http://up:1"}, {"no_proxy", ".example"}}, "http://a.example/", std::nullopt},
      {{{"HTTP_PROXY", "http://up:1"}, {"NO_PROXY", "b.example"}}, "http://a.example/", "http://up:1"},
      {{{"HTTP_PROXY", ""}}, "http://a.example/", std::nullopt},
      {{{"HTTP_PROXY", "ftp://nope"}}, "http://a.example/", std::nullopt},
      {{}, "http://a.example/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_from_environment(c.target, env_of(c.env)), c.proxy) << c.target;
}
