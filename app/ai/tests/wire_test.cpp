/*
 * Checks the JSON at the borders of the chat code: messages read in, the message list written for
 * a request, and events written for a sink. read_chat_msg yields either a message or an error
 * text, and the messages it yields are what build_message_list takes. The list has its keys
 * sorted, whereas events keep a fixed order that starts with `kind`.
 */
#include <gtest/gtest.h>

#include "kolve/ai/wire.hpp"

using namespace kolve::ai;

TEST(ReadChatMsg, AcceptsObjectAndPositionalForms) {
  // The unknown key `name` is passed over without an error.
  auto obj = read_chat_msg(Json::parse(R"({"role":"user","content":"hi","name":"ignored"})"));
  ASSERT_TRUE(obj.msg);
  EXPECT_EQ(obj.msg->role, "user");
  EXPECT_EQ(obj.msg->content, "hi");
  EXPECT_FALSE(obj.msg->tool_calls);
  EXPECT_FALSE(obj.msg->tool_call_id);

  // A null content is accepted because the key is there. The empty `tool_calls` array also stays
  // present, which is not the same as having none.
  auto null_content = read_chat_msg(Json::parse(R"({"role":"assistant","content":null,"tool_calls":[]})"));
  ASSERT_TRUE(null_content.msg);
  EXPECT_TRUE(null_content.msg->content.is_null());
  ASSERT_TRUE(null_content.msg->tool_calls);
  EXPECT_EQ(*null_content.msg->tool_calls, Json::array());

  // For the two optional fields null means the same as missing.
  auto tool = read_chat_msg(Json::parse(R"({"role":"tool","content":"{}","tool_call_id":null,"tool_calls":null})"));
  ASSERT_TRUE(tool.msg);
  EXPECT_FALSE(tool.msg->tool_call_id);
  EXPECT_FALSE(tool.msg->tool_calls);

  // Two elements are enough in the array form; the optional fields at the end may be left off.
  auto positional = read_chat_msg(Json::parse(R"(["user","hi"])"));
  ASSERT_TRUE(positional.msg);
  EXPECT_EQ(positional.msg->role, "user");
  // Positions stand for role, content, tool_calls and tool_call_id, so the null skips the tool
  // calls.
  auto four = read_chat_msg(Json::parse(R"(["tool","r",null,"call_1"])"));
  ASSERT_TRUE(four.msg);
  EXPECT_EQ(four.msg->tool_call_id, "call_1");
}

TEST(ReadChatMsg, ShapeErrorsInTheReadersWording) {
  // The texts are compared whole, so a change of wording fails here. Numbers and booleans are
  // quoted in backticks, strings in double quotes. Both a too short and a too long array name 4
  // elements, although two already suffice.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"content":"hi"})", "missing field `role`"},
      {R"({"role":"user"})", "missing field `content`"},
      {R"({"role":5,"content":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"role":"tool","content":"x","tool_call_id":7})", "invalid type: integer `7`, expected a string"},
      {R"(["user"])", "invalid length 1, expected struct ChatMsg with 4 elements"},
      {R"(["user","a",null,null,"x"])", "invalid length 5, expected struct ChatMsg with 4 elements"},
      {R"("hello")", "invalid type: string \"hello\", expected struct ChatMsg"},
      {R"(true)", "invalid type: boolean `true`, expected struct ChatMsg"},
      {R"(2.5)", "invalid type: floating point `2.5`, expected struct ChatMsg"},
  };
  for (const Case& c : cases) {
    auto read = read_chat_msg(Json::parse(c.json));
    EXPECT_FALSE(read.msg) << c.json;
    EXPECT_EQ(read.error, c.error) << c.json;
  }
}

TEST(BuildMessageList, KeysInByteOrderAndNothingInvented) {
  // The inputs list their keys in varying order, so the output order cannot come from them. Each
  // `msg` is dereferenced unchecked, so the literals must be readable messages.
  std::vector<ChatMsg> msgs;
  msgs.push_back(
      *read_chat_msg(
           Json::parse(
               R"({"role":"user","content":[{"type":"text","text":"look"},{"type":"image_url","image_url":{"url":"data:x"}}]})"))
           .msg);
  msgs.push_back(
      *read_chat_msg(
           Json::parse(
               R"({"role":"assistant","content":"","tool_calls":[{"type":"function","id":"c1","function":{"name":"f","arguments":"{}"}}]})"))
           .msg);
  msgs.push_back(*read_chat_msg(Json::parse(R"({"role":"tool","content":"ok","tool_call_id":"c1"})")).msg);
  // A tool message without an id is written without the key; no id is made up and no null is put
  // in its place.
  msgs.push_back(*read_chat_msg(Json::parse(R"({"role":"tool","content":"orphan"})")).msg);
  // Sorting reaches into nested objects (`image_url` before `type`, `function` before `id`). Empty
  // content is kept as "", and `arguments` stays a string instead of becoming an object.
  EXPECT_EQ(
      build_message_list(msgs).dump(),
      R"([{"content":[{"text":"look","type":"text"},{"image_url":{"url":"data:x"},"type":"image_url"}],"role":"user"},)"
      R"({"content":"","role":"assistant","tool_calls":[{"function":{"arguments":"{}","name":"f"},"id":"c1","type":"function"}]},)"
      R"({"content":"ok","role":"tool","tool_call_id":"c1"},)"
      R"({"content":"orphan","role":"tool"}])");
}

TEST(StreamEventJson, KindFirstThenFieldsInRecordOrder) {
  // Fields are not sorted here: `prompt` precedes `completion`. Quotes are escaped, but non-ASCII
  // characters go out as raw UTF-8. A missing finish reason is written as null, so the key is
  // there either way.
  struct Case {
    StreamEvent event;
    const char* json;
  } cases[] = {
      {event::Delta{"h\xE4\xB8\xAD\""}, "{\"kind\":\"delta\",\"text\":\"h\xE4\xB8\xAD\\\"\"}"},
      {event::Reasoning{"r"}, R"({"kind":"reasoning","text":"r"})"},
      {event::ToolCalls{{{"a", "f", "{\"x\":1}"}, {"", "", ""}}},
       R"({"kind":"tool_calls","calls":[{"id":"a","name":"f","arguments":"{\"x\":1}"},{"id":"","name":"","arguments":""}]})"},
      {event::Usage{12, 0, 0}, R"({"kind":"usage","prompt":12,"completion":0,"cached":0})"},
      {event::Sources{{{3, "t", "u", "s"}}},
       R"({"kind":"sources","sources":[{"index":3,"title":"t","url":"u","site_name":"s"}]})"},
      {event::Done{std::nullopt}, R"({"kind":"done","finish_reason":null})"},
      {event::Done{"length"}, R"({"kind":"done","finish_reason":"length"})"},
      {event::Error{"boom"}, R"({"kind":"error","message":"boom"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(write_stream_event(c.event), c.json);
}

TEST(SendStreamEvent, IgnoresDeliveryFailures) {
  // The final count of 1 shows that a refused event is not sent a second time.
  int calls = 0;
  ChannelSink failing = [&](const std::string&) {
    ++calls;
    return false;
  };
  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit a sink returning bool.
  ChannelSink throwing = [&](const std::string&) -> bool { throw std::runtime_error("gone"); };
  send_stream_event(failing, event::Delta{"a"});
  EXPECT_NO_THROW(send_stream_event(throwing, event::Delta{"a"}));
  EXPECT_EQ(calls, 1);
}
