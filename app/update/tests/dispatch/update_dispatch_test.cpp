// The update commands reached through the host's dispatcher and the bridge,
// as the web UI reaches them (without the window: answers and events are
// read from the page's outbound queue). Only the refusals are driven here:
// the product build talks to the real update server with the system's root
// certificates; the loopback runs are in the update client's own tests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib.hpp"
#include "platform/outbound_queue.hpp"

namespace {

using nlohmann::json;

class HeadlessApp final : public kolve::platform::App {
 public:
  void emit(std::string_view, const json&) override {}
  kolve::platform::Window* window(std::string_view) override { return nullptr; }
  const std::vector<std::string>& args() const override { return args_; }
  const kolve::platform::Config& config() const override { return config_; }
  bool automation() const override { return false; }

 protected:
  std::shared_ptr<void> state_of(std::type_index) const override { return nullptr; }

 private:
  std::vector<std::string> args_{"app"};
  kolve::platform::Config config_;
};

kolve::platform::App& app() {
  static HeadlessApp instance;
  return instance;
}

struct Call {
  std::shared_ptr<kolve::platform::OutboundQueue> queue = std::make_shared<kolve::platform::OutboundQueue>([] {});
  std::vector<std::string> events;
  std::optional<json> answer;  // {"k": "ok"|"err", "v": ...}
  bool taken = false;

  void run(const std::string& command, json args) {
    kolve::platform::Invocation invocation{
        command, std::move(args), kolve::platform::Resolver(command, 1, queue, [this](std::string_view e, const json&) {
          events.emplace_back(e);
        })};
    taken = kolve::host::invoke_handler(app(), invocation);
    for (int i = 0; i < 10000 && !answer; ++i) {
      std::string batch = queue->take_batch();
      if (batch.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      for (const json& m : json::parse(batch)) answer = m;
    }
  }
  json error() const { return answer && (*answer)["k"] == "err" ? (*answer)["v"] : json(); }
};

TEST(UpdateDispatch, OpenInstallerRefusesOnTheMainThread) {
  Call zip;
  zip.run("open_installer", {{"path", "/tmp/setup.zip"}});
  EXPECT_TRUE(zip.taken);
  EXPECT_EQ(zip.error(), json("不支持的安装包类型"));

  Call foreign;
  foreign.run("open_installer", {{"path", "/tmp/never-downloaded-by-this-program.deb"}});
  EXPECT_EQ(foreign.error(), json("安装包不存在"));

  Call missing;
  missing.run("open_installer", json::object());
  EXPECT_NE(missing.error().dump().find("path"), std::string::npos) << missing.error().dump();
}

TEST(UpdateDispatch, DownloadRefusesPlainLinksWithoutEvents) {
  Call call;
  call.run("download_update", {{"url", "http://example.com/kolve.deb"}});
  EXPECT_TRUE(call.taken);
  EXPECT_EQ(call.error(), json("不支持的下载链接"));
  EXPECT_TRUE(call.events.empty());
}

}  // namespace
