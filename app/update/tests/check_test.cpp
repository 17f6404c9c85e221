#include <gtest/gtest.h>

#include "kolve/update/check.hpp"
#include "kolve/update/checksums.hpp"
#include "update_server.hpp"

namespace kolve::update {
namespace {

using testing::UpdateServer;
using json = nlohmann::json;

const std::string kManifestPath = "/binary/latest.json";

class CheckUpdate : public ::testing::Test {
 protected:
  void SetUp() override { server().reset(); }
  static UpdateServer& server() { return UpdateServer::shared(); }

  CheckSettings settings() const {
    CheckSettings s;
    s.server_base = server().https_base();
    s.current_version = "1.9.0";
    s.platform_key = "linux";
    s.ca_file = server().ca_file;
    s.env = testing::no_proxy_environment();
    return s;
  }

  void serve_manifest(const json& reply) const { server().route(kManifestPath, reply); }
};

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST_F(CheckUpdate, AnswersTheOfferForThisPlatform) {
  serve_manifest({{"body", R"({"version":"2.0.0","notes":"新功能\n修复","page":"https://kolve.example/r",
      "downloads":{"windows":"https://d/w.exe"},"platforms":{"linux":{"version":" v2.1.0","url":"https://d/k.deb"}}})"}});
  CommandResult a = check_update(settings());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(
      a.value().text(),
      R"({"current":"1.9.0","latest":" v2.1.0","has_update":true,"notes":"新功能\n修复","url":"https://d/k.deb","verified":false,"installer":true})");

  // One plain GET of the manifest, with no header of the program's own.
  json requests = server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], kManifestPath);
  for (const auto& h : requests[0]["headers"]) EXPECT_NE(h[0].get<std::string>(), "User-Agent");
}

TEST_F(CheckUpdate, NoUpdateWhenTheOfferIsNotNewer) {
  serve_manifest({{"body", R"({"version":"1.9.0"})"}});
  CommandResult a = check_update(settings());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(reply_value(a)["has_update"], false);
  EXPECT_TRUE(reply_value(a)["url"].is_null());
}

TEST_F(CheckUpdate, TheStatusIsNotExaminedButTheBodyMustBeAManifest) {
  serve_manifest({{"status", 500}, {"body", R"({"version":"2.0.0"})"}});
  CommandResult a = check_update(settings());
  ASSERT_TRUE(a.ok()) << a.error().message;

  struct Case {
    const char* name;
    json reply;
    const char* detail;
  };
  const Case cases[] = {
      {"404 html",
       {{"status", 404}, {"headers", {{"Content-Type", "text/html"}}}, {"body", "<html><body>Not Found</body></html>"}},
       "syntax error"},
      {"bom", {{"body", "\ufeff{\"version\":\"2.0.0\"}"}}, "byte-order mark"},
      {"duplicate keys", {{"body", R"({"version":"2.0.0","version":"2.0.1"})"}}, "duplicate field `version`"},
      {"missing version", {{"body", R"({"notes":""})"}}, "missing field `version`"},
      {"empty", {{"body", ""}}, "syntax error"},
  };
  for (const auto& c : cases) {
    serve_manifest(c.reply);
    a = check_update(settings());
    ASSERT_FALSE(a.ok()) << c.name;
    EXPECT_TRUE(starts_with(a.error().message, "清单解析失败：")) << c.name << ": " << a.error().message;
    EXPECT_NE(a.error().message.find(c.detail), std::string::npos) << c.name << ": " << a.error().message;
  }
}

// A manifest is read up to its cap and no further: a body of 16 MiB fails
// with the clear text (whether announced or sent until the connection ends);
// a manifest padded to just under the cap is still read.
TEST_F(CheckUpdate, AManifestPastTheCapFailsWithoutBeingReadWhole) {
  for (const char* framing : {"length", "close"}) {
    serve_manifest({{"repeat", " "}, {"times", 16 << 20}, {"framing", framing}});
    CommandResult a = check_update(settings());
    EXPECT_EQ(a.error().message, kManifestTooLargeText) << framing;
  }
  serve_manifest({{"body", std::string(kManifestLimit - 20, ' ') + R"({"version":"2.0.0"})"}});
  CommandResult a = check_update(settings());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(reply_value(a)["latest"], "2.0.0");
}

TEST_F(CheckUpdate, AnUnreachableServerIsANetworkFailure) {
  CheckSettings s = settings();
  s.server_base = "https://127.0.0.1:1";
  CommandResult a = check_update(s);
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "联网失败：")) << a.error().message;
  EXPECT_EQ(a.error().message.find('\n'), std::string::npos);
}

TEST_F(CheckUpdate, AnUntrustedCertificateIsANetworkFailure) {
  serve_manifest({{"body", R"({"version":"2.0.0"})"}});
  CheckSettings s = settings();
  s.ca_file.reset();  // the system's roots do not know the test CA
  CommandResult a = check_update(s);
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "联网失败：")) << a.error().message;
}

TEST_F(CheckUpdate, SilenceBeforeTheHeadIsANetworkFailureAfterTheTotalLimit) {
  serve_manifest({{"delay_head", 3}, {"body", R"({"version":"2.0.0"})"}});
  CheckSettings s = settings();
  s.total_timeout = std::chrono::milliseconds(1000);
  CommandResult a = check_update(s);
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "联网失败：")) << a.error().message;
  EXPECT_NE(a.error().message.find("imed out"), std::string::npos) << a.error().message;
}

TEST_F(CheckUpdate, AStallAfterTheHeadIsAManifestFailureAfterTheTotalLimit) {
  serve_manifest({{"stall_after_head", 3}, {"body", R"({"version":"2.0.0"})"}});
  CheckSettings s = settings();
  s.total_timeout = std::chrono::milliseconds(1000);
  CommandResult a = check_update(s);
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "清单解析失败：")) << a.error().message;
  EXPECT_NE(a.error().message.find("imed out"), std::string::npos) << a.error().message;
}

TEST_F(CheckUpdate, ABodyCutShortIsAManifestFailure) {
  serve_manifest({{"body", R"({"version":"2.0.0","notes":"long enough to cut"})"}, {"cut_after", 10}});
  CommandResult a = check_update(settings());
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "清单解析失败：")) << a.error().message;
}

TEST_F(CheckUpdate, FollowsTenRedirectsButNotEleven) {
  server().route("/final.json", {{"body", R"({"version":"2.0.0"})"}});
  testing::redirect_chain(server(), kManifestPath, 10, "/ten/", "/final.json");
  CommandResult a = check_update(settings());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(server().requests().size(), 11u);

  testing::redirect_chain(server(), kManifestPath, 11, "/eleven/", "/final.json");
  a = check_update(settings());
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "联网失败：")) << a.error().message;
  EXPECT_NE(a.error().message.find("redirect"), std::string::npos) << a.error().message;
}

TEST_F(CheckUpdate, ARedirectToPlainHttpIsRefused) {
  server().route(kManifestPath, {{"status", 302}, {"headers", {{"Location", server().http_url("/plain.json")}}}});
  server().route("/plain.json", {{"body", R"({"version":"2.0.0"})"}});
  CommandResult a = check_update(settings());
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "联网失败：")) << a.error().message;
  // Nothing went out in the clear.
  for (const auto& r : server().requests()) EXPECT_NE(r["path"], "/plain.json");
}

TEST_F(CheckUpdate, RemembersTheAnnouncedChecksumOfTheOfferedLink) {
  std::string hex(64, 'c');
  serve_manifest(
      {{"body", R"({"version":"1","platforms":{"linux":{"version":"2.0.0","url":"https://d/sum.deb","sha256":")" + hex +
                    R"("}}})"}});
  auto verified = check_update(settings());
  ASSERT_TRUE(verified.ok());
  EXPECT_EQ(reply_value(verified)["verified"], true);
  EXPECT_EQ(expected_checksum("https://d/sum.deb").value_or(""), hex);

  // A later manifest without a checksum for the same link drops it.
  serve_manifest({{"body", R"({"version":"1","platforms":{"linux":{"version":"2.0.0","url":"https://d/sum.deb"}}})"}});
  auto unverified = check_update(settings());
  ASSERT_TRUE(unverified.ok());
  EXPECT_EQ(reply_value(unverified)["verified"], false);
  EXPECT_FALSE(expected_checksum("https://d/sum.deb"));
}

TEST(CheckUpdateProduct, UsesTheBuildsServerVersionAndLimits) {
  CheckSettings s = product_check_settings();
  EXPECT_EQ(s.current_version, "1.9.0");
  EXPECT_EQ(s.platform_key, "linux");
  EXPECT_EQ(s.server_base.rfind("https://", 0), 0u);
  EXPECT_FALSE(s.ca_file);
  EXPECT_EQ(s.connect_timeout, std::chrono::seconds(8));
  EXPECT_EQ(s.total_timeout, std::chrono::seconds(15));
}

}  // namespace
}  // namespace kolve::update
