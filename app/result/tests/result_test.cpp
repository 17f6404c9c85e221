// The JSON forms in which the page receives answers and refusals: callers
// and stored files rely on them, so each form is checked as text.
#include "kolve/result.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "kolve/error_codes.hpp"

namespace kolve {
namespace {

using nlohmann::json;

TEST(ErrorJson, EachKindOfRefusalHasItsForm) {
  struct Case {
    Error error;
    const char* wire;
  };
  const Case cases[] = {
      // Only shown: the bare text.
      {Error::shown("磁盘空间不足，未能写入 /a.kol"), R"("磁盘空间不足，未能写入 /a.kol")"},
      // A code without details leaves `details` out.
      {Error::coded("cancelled", "计算已取消"), R"({"code":"cancelled","message":"计算已取消"})"},
      {Error::coded(codes::kFileMissing, "文件不存在，未能读取 /x", {{"cause", "文件不存在"}}),
       R"({"code":"file_missing","details":{"cause":"文件不存在"},"message":"文件不存在，未能读取 /x"})"},
      // A tree that fails validation: the array alone, as stored callers read it.
      {Error::invalid_tree(json::array({{{"kind", "top_not_gate"}}})), R"([{"kind":"top_not_gate"}])"},
      {Error::invalid_tree(json::array()), "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_json(error_json(c.error)), c.wire);
    const CommandResult refused = err(c.error);
    EXPECT_EQ(reply_text(refused), c.wire);
    EXPECT_EQ(reply_value(refused), json::parse(c.wire));
  }
}

TEST(ErrorJson, InvalidUtf8IsReplacedNotThrown) {
  const Error bad = Error::shown(std::string("bad \xff byte"));
  EXPECT_EQ(dump_json(error_json(bad)), "\"bad \xEF\xBF\xBD byte\"");
}

TEST(ErrorCodes, TheHostsInternalCodeIsTheEngines) {
  EXPECT_STREQ(codes::kInternal, "internal");
  EXPECT_STREQ(codes::kInternal, failure_code_name(FailureCode::internal));
  EXPECT_STREQ(failure_code_name(FailureCode::none), "");
}

TEST(CommandResult, ValuesKeepTheTextTheyWereWrittenAs) {
  // Written by the engine: member order kept, not parsed again.
  const CommandResult written = JsonText::written(R"({"z":1,"a":2})");
  ASSERT_TRUE(written.ok());
  EXPECT_FALSE(written.value().from_value());
  EXPECT_EQ(reply_text(written), R"({"z":1,"a":2})");
  // Built from a value: its compact text.
  const CommandResult built = json{{"b", 1}, {"a", nullptr}};
  EXPECT_TRUE(built.value().from_value());
  EXPECT_EQ(reply_text(built), R"({"a":null,"b":1})");
  const CommandResult null_answer = json(nullptr);
  EXPECT_EQ(reply_text(null_answer), "null");
}

TEST(Result, HoldsAValueOrAnError) {
  Result<std::unique_ptr<int>> value = std::make_unique<int>(5);
  ASSERT_TRUE(value);
  EXPECT_EQ(**value, 5);
  std::unique_ptr<int> moved = std::move(value).value();
  EXPECT_EQ(*moved, 5);

  const Result<int> refused = err(Error::coded("node_budget", "BDD 节点超过上限"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "node_budget");
  EXPECT_TRUE(refused.error().has_code());
  EXPECT_FALSE(Error::shown("x").has_code());

  // A value and an error of the same type stay apart.
  const Result<std::string, std::string> text_value = std::string("ok");
  const Result<std::string, std::string> text_error = err(std::string("bad"));
  EXPECT_TRUE(text_value.ok());
  EXPECT_EQ(*text_value, "ok");
  EXPECT_FALSE(text_error.ok());
  EXPECT_EQ(text_error.error(), "bad");
}

}  // namespace
}  // namespace kolve
