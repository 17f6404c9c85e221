/*
 * Checks the update commands' answers: refused input gives an error with its exact Chinese text, a
 * refused link reports no progress, and a record turns into JSON text in the order its members
 * were set.
 */
#include <gtest/gtest.h>

#include "kolve/update/commands.hpp"

namespace kolve::update {
namespace {

TEST(Commands, RefuseBadInputWithTheirTexts) {
  std::vector<std::string> events;
  CommandResult a = download_update_command("http://example.com/a.deb",
                                            [&](std::string_view e, const nlohmann::json&) { events.emplace_back(e); });
  EXPECT_EQ(a.error().message, "不支持的下载链接");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(open_installer_command("/tmp/x.zip").error().message, "不支持的安装包类型");
  EXPECT_EQ(open_installer_command("/tmp/never-downloaded.deb").error().message, "安装包不存在");
}

TEST(Commands, AnswersKeepTheRecordsOrder) {
  nlohmann::ordered_json v;
  v["b"] = 1;
  v["a"] = "x";
  const CommandResult answer = v;
  EXPECT_EQ(reply_text(answer), R"({"b":1,"a":"x"})");
  // This compares parsed values, where member order does not count, so only the text check above
  // pins the order.
  EXPECT_EQ(reply_value(answer), (nlohmann::json{{"a", "x"}, {"b", 1}}));
  EXPECT_EQ(reply_value(refused("e")), "e");
  EXPECT_EQ(kDownloadProgressEvent, "update://download-progress");
}

}  // namespace
}  // namespace kolve::update
