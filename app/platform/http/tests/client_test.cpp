// The HTTP client against the loopback servers: streaming, time limits,
// redirects, TLS with a test CA and the three kinds of proxy.
#include <gtest/gtest.h>

#include <map>

#include "kolve/http/client.hpp"
#include "test_server.hpp"

using namespace kolve::http;
using kolve::testing::TestServers;
using nlohmann::json;

namespace {

const TestServers& servers() {
  auto& s = TestServers::shared();
  s.reset();
  return s;
}

Client make_client(ClientConfig config = {}) {
  if (!config.env) config.env = kolve::testing::empty_environment();
  auto built = Client::build(std::move(config));
  EXPECT_TRUE(built.client.has_value()) << chain_text(built.failure);
  return std::move(*built.client);
}

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::optional<std::string> recorded_header(const json& request, const std::string& name) {
  for (const auto& pair : request["headers"])
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  return std::nullopt;
}

}  // namespace

TEST(HttpClient, SendsTheRequestAndReadsTheResponse) {
  const auto& s = servers();
  s.script(json::array({{{"status", 201}, {"headers", {{"X-Reply", "yes"}}}, {"body", "hello"}}}));
  Client client = make_client();
  Request request;
  request.method = "POST";
  request.url = s.http_url("/echo");
  request.headers = {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}};
  request.body = R"({"a":1})";
  FullResponse response = client.fetch(request);
  ASSERT_TRUE(response.ok) << chain_text(response.failure);
  EXPECT_EQ(response.head.status, 201);
  EXPECT_EQ(response.head.header("x-reply"), "yes");
  EXPECT_EQ(response.body, "hello");
  json recorded = s.requests();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["method"], "POST");
  EXPECT_EQ(recorded[0]["path"], "/echo");
  EXPECT_EQ(recorded[0]["body"], R"({"a":1})");
  EXPECT_EQ(recorded_header(recorded[0], "Authorization"), "Bearer k");
  EXPECT_EQ(recorded_header(recorded[0], "Content-Type"), "application/json");
  EXPECT_EQ(recorded_header(recorded[0], "Expect"), std::nullopt);

  // A POST without a body is still a POST, with an empty body.
  s.script(json::array({{{"body", ""}}}));
  FullResponse empty = client.fetch({"POST", s.http_url("/empty"), {}, std::nullopt});
  ASSERT_TRUE(empty.ok) << chain_text(empty.failure);
  json second = s.requests()[1];
  EXPECT_EQ(second["method"], "POST");
  EXPECT_EQ(recorded_header(second, "Content-Length"), "0");
}

TEST(HttpClient, HandsChunksOverAsTheyArriveAndStopsOnRequest) {
  const auto& s = servers();
  s.script(json::array(
      {{{"chunks", {{{"data", "one"}}, {{"data", "two"}, {"delay", 0.2}}, {{"data", "three"}, {"delay", 0.2}}}}}}));
  Client client = make_client();
  std::vector<std::string> chunks;
  int status = 0;
  ResponseHandler handler;
  handler.on_head = [&](const ResponseHead& head) {
    status = head.status;
    return true;
  };
  handler.on_data = [&](std::string_view chunk) {
    chunks.emplace_back(chunk);
    return chunks.size() < 2;  // stop after the second chunk
  };
  Outcome outcome = client.send({"GET", s.http_url("/stream"), {}, std::nullopt}, handler);
  EXPECT_EQ(outcome.kind, Outcome::Kind::Stopped);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(chunks, (std::vector<std::string>{"one", "two"}));
}

TEST(HttpClient, TotalLimitEndsASlowBodyAsAReadFailure) {
  const auto& s = servers();
  s.script(json::array({{{"chunks", {{{"data", "start"}}, {{"data", "late"}, {"delay", 3}}}}}}));
  ClientConfig config;
  config.total_timeout = std::chrono::milliseconds(700);
  Client client = make_client(config);
  std::string body;
  Outcome outcome = client.send({"GET", s.http_url("/slow"), {}, std::nullopt}, {nullptr,
                                                                                 [&](std::string_view c) {
                                                                                   body.append(c);
                                                                                   return true;
                                                                                 },
                                                                                 nullptr});
  EXPECT_TRUE(outcome.failed());
  EXPECT_FALSE(outcome.failed_sending());
  EXPECT_EQ(body, "start");
  EXPECT_NE(chain_text(outcome.failure).find("Timeout"), std::string::npos) << chain_text(outcome.failure);
}

TEST(HttpClient, CutConnectionIsAReadFailureAndRefusedConnectionASendFailure) {
  const auto& s = servers();
  s.script(json::array({{{"chunks", {{{"data", "partial"}}}}, {"cut", true}}}));
  Client client = make_client();
  FullResponse cut = client.fetch({"GET", s.http_url("/cut"), {}, std::nullopt});
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.head.status, 200);
  EXPECT_EQ(cut.body, "partial");
  EXPECT_EQ(cut.failure.text, "error reading response body");

  Outcome refused = client.send({"GET", "http://127.0.0.1:1/", {}, std::nullopt}, {});
  EXPECT_TRUE(refused.failed_sending());
  EXPECT_EQ(refused.failure.text, "error sending request for url (http://127.0.0.1:1/)");
}

TEST(HttpClient, FollowsRedirectsUpToTheLimit) {
  const auto& s = servers();
  json hop = {{"status", 302}, {"headers", {{"Location", "/next"}}}, {"body", ""}};
  s.script(json::array({hop, hop, {{"body", "arrived"}}}));
  ClientConfig config;
  config.max_redirects = 2;
  FullResponse ok = make_client(config).fetch({"GET", s.http_url("/start"), {}, std::nullopt});
  ASSERT_TRUE(ok.ok) << chain_text(ok.failure);
  EXPECT_EQ(ok.body, "arrived");
  EXPECT_EQ(ok.head.url, s.http_url("/next"));

  s.reset();
  s.script(json::array({hop, hop, hop, {{"body", "never"}}}));
  FullResponse too_many = make_client(config).fetch({"GET", s.http_url("/start"), {}, std::nullopt});
  EXPECT_FALSE(too_many.ok);
  EXPECT_NE(chain_text(too_many.failure).find("redirect"), std::string::npos) << chain_text(too_many.failure);

  s.reset();
  s.script(json::array({hop}));
  ClientConfig none;
  none.max_redirects = 0;
  FullResponse unfollowed = make_client(none).fetch({"GET", s.http_url("/start"), {}, std::nullopt});
  ASSERT_TRUE(unfollowed.ok);
  EXPECT_EQ(unfollowed.head.status, 302);
}

TEST(HttpClient, CredentialsStayWithTheHostTheyWereGivenFor) {
  const auto& s = servers();
  std::string elsewhere = "http://localhost:" + std::to_string(s.http_port) + "/other";
  s.script(json::array({{{"status", 307}, {"headers", {{"Location", elsewhere}}}, {"body", ""}}, {{"body", "moved"}}}));
  FullResponse r =
      make_client().fetch({"GET", s.http_url("/start"), {{"Authorization", "Bearer secret"}}, std::nullopt});
  ASSERT_TRUE(r.ok) << chain_text(r.failure);
  json recorded = s.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded_header(recorded[0], "Authorization"), "Bearer secret");
  EXPECT_EQ(recorded_header(recorded[1], "Authorization"), std::nullopt);
}

TEST(HttpClient, TlsTrustsOnlyTheGivenRoots) {
  const auto& s = servers();
  s.script(json::array({{{"body", "secure"}}}));
  ClientConfig trusted;
  trusted.ca_file = s.ca_file;
  FullResponse ok = make_client(trusted).fetch({"GET", s.https_url("/tls"), {}, std::nullopt});
  ASSERT_TRUE(ok.ok) << chain_text(ok.failure);
  EXPECT_EQ(ok.body, "secure");

  // The system's roots do not include the test CA.
  FullResponse refused = make_client().fetch({"GET", s.https_url("/tls"), {}, std::nullopt});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(s.requests().size() == 1u);
}

TEST(HttpClient, EnvironmentProxiesInUpperCaseAreUsedAndNoProxyBypassesThem) {
  const auto& s = servers();
  s.script(json::array({{{"body", "via proxy"}}, {{"body", "direct"}}}));
  std::string proxy = "http://127.0.0.1:" + std::to_string(s.connect_proxy_port);
  ClientConfig config;
  config.env = env_of({{"HTTP_PROXY", proxy}});
  FullResponse via = make_client(config).fetch({"GET", s.http_url("/p"), {}, std::nullopt});
  ASSERT_TRUE(via.ok) << chain_text(via.failure);
  EXPECT_EQ(via.body, "via proxy");
  json log = s.proxy_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["type"], "forward");
  EXPECT_EQ(log[0]["target"], "127.0.0.1:" + std::to_string(s.http_port));

  // A dead proxy is never contacted for an exempt host.
  config.env = env_of({{"HTTP_PROXY", "http://127.0.0.1:1"}, {"NO_PROXY", "localhost,127.0.0.1"}});
  FullResponse direct = make_client(config).fetch({"GET", s.http_url("/d"), {}, std::nullopt});
  ASSERT_TRUE(direct.ok) << chain_text(direct.failure);
  EXPECT_EQ(direct.body, "direct");
  EXPECT_EQ(s.proxy_log().size(), 1u);
}

TEST(HttpClient, HttpsGoesThroughAConnectTunnel) {
  const auto& s = servers();
  s.script(json::array({{{"body", "tunnelled"}}}));
  ClientConfig config;
  config.ca_file = s.ca_file;
  config.env = env_of({{"https_proxy", "http://127.0.0.1:" + std::to_string(s.connect_proxy_port)}});
  FullResponse r = make_client(config).fetch({"GET", s.https_url("/t"), {}, std::nullopt});
  ASSERT_TRUE(r.ok) << chain_text(r.failure);
  EXPECT_EQ(r.body, "tunnelled");
  json log = s.proxy_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["type"], "connect");
  EXPECT_EQ(log[0]["target"], "127.0.0.1:" + std::to_string(s.https_port));
}

TEST(HttpClient, PerRequestSocks5ProxyWinsOverTheEnvironment) {
  const auto& s = servers();
  s.script(json::array({{{"body", "socks"}}, {{"body", "socks tls"}}}));
  ClientConfig config;
  config.proxy = "socks5://127.0.0.1:" + std::to_string(s.socks5_port);
  config.ca_file = s.ca_file;
  config.env = env_of({{"HTTP_PROXY", "http://127.0.0.1:1"}, {"ALL_PROXY", "http://127.0.0.1:1"}});
  Client client = make_client(config);
  FullResponse plain = client.fetch({"GET", s.http_url("/s"), {}, std::nullopt});
  ASSERT_TRUE(plain.ok) << chain_text(plain.failure);
  EXPECT_EQ(plain.body, "socks");
  FullResponse tls = client.fetch({"GET", s.https_url("/s"), {}, std::nullopt});
  ASSERT_TRUE(tls.ok) << chain_text(tls.failure);
  json log = s.proxy_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["type"], "socks5");
  EXPECT_EQ(log[0]["address_type"], 1);  // resolved locally: socks5, not socks5h
  EXPECT_EQ(log[1]["target"], "127.0.0.1:" + std::to_string(s.https_port));
}

TEST(HttpClient, BadProxyUrlFailsTheBuild) {
  ClientConfig config{};
  config.proxy.emplace("http://");
  auto built = Client::build(std::move(config));
  EXPECT_FALSE(built.client.has_value());
  EXPECT_EQ(built.failure.text, "builder error");
}
