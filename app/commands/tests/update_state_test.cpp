#include <gtest/gtest.h>

#include <filesystem>

#include "argument_error.hpp"
#include "commands/update_state.hpp"
#include "temp_folder.hpp"

namespace kolve::commands {
namespace {

using testing::get_bytes;
using testing::put_bytes;
using testing::TempFolder;

struct StateCase {
  const char* text;
  const char* skipped;  // nullptr: none
};

class SkippedReader : public ::testing::TestWithParam<StateCase> {};

TEST_P(SkippedReader, ReadsOnlyTheExactShape) {
  auto got = read_skipped_version(GetParam().text);
  if (GetParam().skipped) {
    ASSERT_TRUE(got.has_value()) << GetParam().text;
    EXPECT_EQ(*got, GetParam().skipped);
  } else {
    EXPECT_FALSE(got.has_value()) << GetParam().text << " gave " << *got;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SkippedReader,
    ::testing::Values(
        StateCase{"{\"skipped\":\"2.0.0\"}", "2.0.0"}, StateCase{"{\n  \"skipped\": \"2.0.0\"\n}", "2.0.0"},
        StateCase{" \t\r\n{\"skipped\":\"1.9.1\"} \n\t", "1.9.1"},
        StateCase{"{\"other\":[1,{\"skipped\":5}],\"skipped\":\"2.1\"}", "2.1"}, StateCase{"{\"skipped\":\"\"}", ""},
        StateCase{"[\"3.0.0\"]", "3.0.0"},
        StateCase{"{\"a\":{\"skipped\":1},\"skipped\":\"x\",\"b\":{\"skipped\":2}}", "x"},
        StateCase{"{\"skipped\":\"\u7248\u672c\"}", "\u7248\u672c"},
        // none
        StateCase{"", nullptr}, StateCase{"   \n", nullptr}, StateCase{"{}", nullptr},
        StateCase{"{\"skipped\":null}", nullptr}, StateCase{"[null]", nullptr}, StateCase{"[]", nullptr},
        StateCase{"[\"1\",\"2\"]", nullptr}, StateCase{"[1]", nullptr}, StateCase{"{\"skipped\":\"2.0.0\"", nullptr},
        StateCase{"\"2.0.0\"", nullptr}, StateCase{"42", nullptr}, StateCase{"null", nullptr},
        StateCase{"{\"skipped\":2}", nullptr}, StateCase{"{\"skipped\":[\"2\"]}", nullptr},
        StateCase{"{\"skipped\":\"1\",\"skipped\":\"2\"}", nullptr},
        StateCase{"{\"skipped\":null,\"skipped\":\"2\"}", nullptr}, StateCase{"{\"skipped\":\"2.0.0\"}x", nullptr},
        StateCase{"{\"skipped\":\"2.0.0\"}{}", nullptr}, StateCase{"{\"skipped\":\"2.0.0\"}// note", nullptr},
        StateCase{"\xEF\xBB\xBF{\"skipped\":\"2.0.0\"}", nullptr},
        StateCase{"{\"skipped\":\"2.0\xff\"}", nullptr},   // not UTF-8
        StateCase{"\xff\xfe{\x00\"\x00s\x00", nullptr}));  // UTF-16

TEST(UpdateStateFile, WritesTheIndentedObject) {
  EXPECT_EQ(write_update_state("2.0.0"), "{\n  \"skipped\": \"2.0.0\"\n}");
  EXPECT_EQ(write_update_state("\u7248 \"q\""), "{\n  \"skipped\": \"\u7248 \\\"q\\\"\"\n}");
}

TEST(UpdateStateFile, PathUnderConfigFolderElseTemporary) {
  EXPECT_EQ(update_state_path_in(std::string("/home/u/.config"), "/tmp"), "/home/u/.config/Kolve/update.json");
  EXPECT_EQ(update_state_path_in(std::nullopt, "/var/tmp"), "/var/tmp/Kolve/update.json");
}

TEST(UpdateStateFile, PathFollowsTheEnvironment) {
  TempFolder dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(update_state_path(), dir.file("Kolve/update.json"));
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  EXPECT_NE(update_state_path(), "relative/dir/Kolve/update.json");
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(UpdateStateFile, SetCreatesTheFolderAndGetReadsItBack) {
  TempFolder dir;
  const std::string path = dir.file("config/Kolve/update.json");
  EXPECT_EQ(reply_text(update_get_skipped_at(path)), "null");  // no file

  CommandResult set = update_set_skipped_at(path, "2.0.0");
  ASSERT_TRUE(set.ok()) << reply_text(set);
  EXPECT_EQ(reply_text(set), "null");
  EXPECT_EQ(get_bytes(path), "{\n  \"skipped\": \"2.0.0\"\n}");
  EXPECT_EQ(reply_text(update_get_skipped_at(path)), "\"2.0.0\"");

  ASSERT_TRUE(update_set_skipped_at(path, "2.1.0").ok());  // the second skip replaces the first
  EXPECT_EQ(reply_text(update_get_skipped_at(path)), "\"2.1.0\"");
}

TEST(UpdateStateFile, DamagedFileReadsAsNothingSkipped) {
  TempFolder dir;
  const std::string path = dir.file("update.json");
  put_bytes(path, "{\"skipped\":");
  CommandResult got = update_get_skipped_at(path);
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(reply_text(got), "null");
  EXPECT_EQ(reply_text(update_get_skipped_at(dir.path().string())), "null");  // a folder
}

TEST(UpdateStateFile, AFileLongerThanARecordIsNotReadThrough) {
  TempFolder dir;
  const std::string path = dir.file("update.json");
  const std::string record = "{\"skipped\":\"2.0.0\"}";
  // Up to the limit, white space after the record is allowed.
  put_bytes(path, record + std::string(kUpdateStateMaxBytes - record.size(), ' '));
  EXPECT_EQ(reply_text(update_get_skipped_at(path)), "\"2.0.0\"");
  // One byte more, or 20 MB more, and it is no record of ours.
  put_bytes(path, record + std::string(kUpdateStateMaxBytes - record.size() + 1, ' '));
  EXPECT_EQ(reply_text(update_get_skipped_at(path)), "null");
  put_bytes(path, record + std::string(20 * 1024 * 1024, ' '));
  EXPECT_EQ(reply_text(update_get_skipped_at(path)), "null");
}

TEST(UpdateStateFile, SetRejectsWithTheSystemText) {
  TempFolder dir;
  put_bytes(dir.file("blocker"), "x");  // a file where the folder should be
  CommandResult set = update_set_skipped_at(dir.file("blocker/Kolve/update.json"), "2.0.0");
  EXPECT_FALSE(set.ok());
  EXPECT_TRUE(reply_value(set).is_string());
  EXPECT_FALSE(reply_value(set).get<std::string>().empty());
}

TEST(UpdateStateFile, SetCommandDecodesVersion) {
  CommandResult r = update_set_skipped_command(nlohmann::json::object({{"version", 3}}));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(argument_error(r),
            "invalid args `version` for command `update_set_skipped`: invalid type: integer `3`, "
            "expected a string");
}

}  // namespace
}  // namespace kolve::commands
