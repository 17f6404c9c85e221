/*
 * Checks how command arguments are decoded from JSON and in which order the command entries do
 * their work. Most cases edit the valid set from chat_args and compare the whole error text, which
 * names the argument, the command and the cause. The order of decoding is part of what is tested,
 * since it decides which of several bad arguments is reported. The last test follows a command
 * from decoding through the channel to its body, using a decoder that counts its calls.
 */
#include <gtest/gtest.h>

#include "kolve/ai/commands.hpp"

using namespace kolve::ai;

namespace {
// Parses a new object on each call, so a test can edit its copy. The tools, toolChoice, search and
// proxy arguments are left out so that their absence can be tested.
Json chat_args() {
  return Json::parse(
      R"({"docId":"d","provider":"p","model":"m","baseUrl":"http://x","messages":[{"role":"user","content":"hi"}],
                         "key":null,"thinking":false,"json":true,"on":{"id":1}})");
}
}  // namespace

TEST(DecodeAiChatArgs, OptionalsAndDefaults) {
  auto d = decode_ai_chat_args(chat_args());
  ASSERT_TRUE(d.ok()) << d.error().message;
  EXPECT_EQ(d->doc_id, "d");
  // The key is present but null, unlike the absent arguments below; both must decode to an unset
  // optional.
  EXPECT_FALSE(d->key);
  EXPECT_TRUE(d->json);
  EXPECT_FALSE(d->tools);
  EXPECT_FALSE(d->tool_choice);
  EXPECT_FALSE(d->search);
  EXPECT_FALSE(d->proxy);
  Json more = chat_args();
  more["tools"] = Json::parse(R"([{"b":1,"a":2}])");
  more["toolChoice"] = "required";
  // An explicit false has to stay distinct from an absent value, which is checked further down.
  more["search"] = false;
  // A blank proxy is still a string, so decoding accepts it.
  more["proxy"] = " ";
  more["key"] = "k";
  // An unknown argument must not make decoding fail.
  more["extra"] = 5;
  auto e = decode_ai_chat_args(more);
  ASSERT_TRUE(e.ok()) << e.error().message;
  // Json objects keep their keys sorted, so b before a in the input comes out as a before b.
  EXPECT_EQ(e->tools->dump(), R"([{"a":2,"b":1}])");
  EXPECT_EQ(e->tool_choice, "required");
  EXPECT_EQ(e->search, false);
  EXPECT_EQ(e->key, "k");
  more["tools"] = nullptr;
  EXPECT_FALSE(decode_ai_chat_args(more)->tools);
}

// The table covers missing arguments, wrong types and nulls. Null is an error for thinking,
// although key accepts it.
TEST(DecodeAiChatArgs, FirstFailingArgumentInDecodingOrder) {
  struct Case {
    std::function<void(Json&)> edit;
    const char* error;
  } cases[] = {
      {[](Json& j) {
         // Both are missing and docId is named, so docId is decoded before model.
         j.erase("docId");
         j.erase("model");
       },
       "invalid args `docId` for command `ai_chat`: command ai_chat missing required key docId"},
      {[](Json& j) {
         // A wrong type in provider is reported ahead of the missing thinking: position decides,
         // not the kind of failure.
         j["provider"] = 1;
         j.erase("thinking");
       },
       "invalid args `provider` for command `ai_chat`: invalid type: integer `1`, expected a string"},
      {[](Json& j) { j["messages"] = Json::parse(R"([{"content":"x"}])"); },
       "invalid args `messages` for command `ai_chat`: missing field `role`"},
      {[](Json& j) { j["messages"] = "x"; },
       "invalid args `messages` for command `ai_chat`: invalid type: string \"x\", expected a sequence"},
      {[](Json& j) { j["key"] = 3; },
       "invalid args `key` for command `ai_chat`: invalid type: integer `3`, expected a string"},
      {[](Json& j) { j.erase("thinking"); },
       "invalid args `thinking` for command `ai_chat`: command ai_chat missing required key thinking"},
      {[](Json& j) { j["thinking"] = nullptr; },
       "invalid args `thinking` for command `ai_chat`: invalid type: null, expected a boolean"},
      {[](Json& j) { j["json"] = "yes"; },
       "invalid args `json` for command `ai_chat`: invalid type: string \"yes\", expected a boolean"},
      {[](Json& j) { j["toolChoice"] = Json::object(); },
       "invalid args `toolChoice` for command `ai_chat`: invalid type: map, expected a string"},
      {[](Json& j) { j["search"] = 1; },
       "invalid args `search` for command `ai_chat`: invalid type: integer `1`, expected a boolean"},
      {[](Json& j) { j["proxy"] = Json::array(); },
       "invalid args `proxy` for command `ai_chat`: invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid set, so one edit cannot cause the error expected of the
    // next.
    Json j = chat_args();
    c.edit(j);
    auto d = decode_ai_chat_args(j);
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.error().message, c.error);
  }
}

TEST(DecodeOtherAiArgs, OrderAndNulls) {
  // The baseUrl argument is missing here too, so the error shows that provider is decoded before
  // it.
  EXPECT_EQ(decode_ai_test_args(Json::parse(R"({"model":"m"})")).error().message,
            "invalid args `provider` for command `ai_test`: command ai_test missing required key provider");
  EXPECT_EQ(decode_ai_test_args(Json::parse(R"({"provider":"p","baseUrl":"b"})")).error().message,
            "invalid args `model` for command `ai_test`: command ai_test missing required key model");
  auto t = decode_ai_test_args(Json::parse(R"({"provider":"p","model":"m","baseUrl":"b","key":null})"));
  ASSERT_TRUE(t.ok());
  EXPECT_FALSE(t->key);
  auto l = decode_ai_list_models_args(Json::parse(R"({"provider":"p","baseUrl":"b","proxy":null})"));
  ASSERT_TRUE(l.ok());
  EXPECT_FALSE(l->proxy);
  EXPECT_EQ(decode_ai_list_models_args(Json::parse(R"({"provider":"p","baseUrl":false})")).error().message,
            "invalid args `baseUrl` for command `ai_list_models`: invalid type: boolean `false`, expected a string");
  EXPECT_EQ(decode_ai_cancel_args(Json::object()).error().message,
            "invalid args `docId` for command `ai_cancel`: command ai_cancel missing required key docId");
  EXPECT_EQ(decode_ai_cancel_args(Json::parse(R"({"docId":"x"})"))->doc_id, "x");
}

// Each stage must stop the ones after it, so an error tells which stage was reached.
TEST(AiCommandEntries, DecodeFirstThenTheChannelThenTheBody) {
  int channel_decoded = 0;
  // Counts its calls and then fails, which shows both whether the channel was decoded and that its
  // error is returned.
  ChannelDecoder no_channel = [&] {
    ++channel_decoded;
    return Result<ChannelSink>(kolve::err(
        kolve::Error::shown("invalid args `on` for command `ai_chat`: command ai_chat missing required key on")));
  };
  Json bad = chat_args();
  bad.erase("thinking");
  AiServices services;
  EXPECT_EQ(ai_chat_command(bad, no_channel, services).error().message,
            "invalid args `thinking` for command `ai_chat`: command ai_chat missing required key thinking");
  // The bad argument ended the command before the channel was touched.
  EXPECT_EQ(channel_decoded, 0);
  EXPECT_EQ(ai_chat_command(chat_args(), no_channel, services).error().message,
            "invalid args `on` for command `ai_chat`: command ai_chat missing required key on");
  EXPECT_EQ(channel_decoded, 1);
  // With a channel the body runs: here it stops at its first check.
  std::vector<std::string> sent;
  ChannelDecoder channel = [&] {
    return Result<ChannelSink>(ChannelSink([&](const std::string& j) {
      sent.push_back(j);
      return true;
    }));
  };
  // The key is null and the default services supply none, so the body ends at its key check.
  // Seeing that message proves that arguments and channel were decoded.
  Json no_key = chat_args();
  EXPECT_EQ(ai_chat_command(no_key, channel, services).error().message, "未配置 API Key");
  // The failure travels in the result and not as an event.
  EXPECT_TRUE(sent.empty());
  // Cancelling a conversation that has no call running succeeds and replies with null.
  EXPECT_EQ(reply_value(ai_cancel_command(Json::parse(R"({"docId":"entry-doc"})"))), nullptr);
  EXPECT_FALSE(ai_test_command(Json::object(), services).ok());
  // The address is a valid string for the decoder; the command body is what refuses its scheme.
  EXPECT_EQ(ai_list_models_command(Json::parse(R"({"provider":"p","baseUrl":"ftp://x","key":"k"})"), services)
                .error()
                .message,
            "接口地址必须以 http:// 或 https:// 开头");
}
