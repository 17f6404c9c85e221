/*
 * Runs an update check and then a download with a proxy supplied through the injected environment
 * lookup. Both requests go to the shared HTTPS update server, and the proxy's own log afterwards
 * shows whether they passed through it. Both servers are shared by the process, so they are reset
 * first to keep earlier requests out of the log.
 */
#include <gtest/gtest.h>

#include "kolve/update/check.hpp"
#include "kolve/update/download.hpp"
#include "test_server.hpp"
#include "update_server.hpp"

namespace kolve::update {
namespace {

// HTTPS_PROXY from the environment carries both requests through a CONNECT
// tunnel (the AI tests' proxy) to the update server.
TEST(UpdateProxy, CheckAndDownloadFollowTheEnvironmentsProxy) {
  auto& server = testing::UpdateServer::shared();
  auto& proxies = kolve::testing::TestServers::shared();
  server.reset();
  proxies.reset();
  std::string proxy = "http://127.0.0.1:" + std::to_string(proxies.connect_proxy_port);
  // The lambda holds its own copy of the proxy address and reports every other variable as unset,
  // so the machine's real proxy settings play no part.
  http::EnvLookup env = [proxy](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HTTPS_PROXY") return proxy;
    return std::nullopt;
  };
  server.route("/binary/latest.json", {{"body", R"({"version":"2.0.0"})"}});
  server.route("/via-proxy.deb", {{"body", "tunnelled"}});

  CheckSettings check;
  check.server_base = server.https_base();
  check.current_version = "1.9.0";
  check.platform_key = "linux";
  check.ca_file = server.ca_file;
  check.env = env;
  CommandResult a = check_update(check);
  ASSERT_TRUE(a.ok()) << a.error().message;

  DownloadSettings download;
  download.folder = testing::scratch_folder();
  download.ca_file = server.ca_file;
  download.env = env;
  a = download_update(server.https_url("/via-proxy.deb"), nullptr, download);
  ASSERT_TRUE(a.ok()) << a.error().message;

  auto log = proxies.proxy_log();
  // One tunnel is expected for the check and one for the download. A request that went straight to
  // the loopback address would be missing here.
  ASSERT_EQ(log.size(), 2u) << log.dump();
  for (const auto& entry : log) {
    EXPECT_EQ(entry["type"], "connect");
    EXPECT_EQ(entry["target"], "127.0.0.1:" + std::to_string(server.https_port));
  }
}

}  // namespace
}  // namespace kolve::update
