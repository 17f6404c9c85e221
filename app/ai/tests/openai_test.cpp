/*
 * Pins both ends of the OpenAI protocol object: the request text it builds and the items it reads
 * from one stream payload. Request bodies are compared as dumped text, so the order of keys counts
 * as much as their values. Stream payloads are passed in without their "data:" prefix, and the
 * items are flattened with items_text, which makes their order part of the expectation too.
 */
#include <gtest/gtest.h>

#include "item_text.hpp"
#include "kolve/ai/openai.hpp"

using namespace kolve::ai;

namespace {

// The message list and the last argument are fixed, so two bodies can differ only through the
// parameters given here.
std::string body_for(const std::string& provider, const std::string& model, bool thinking, bool json = false,
                     std::optional<std::string> tool_choice = std::nullopt, std::optional<Json> tools = std::nullopt) {
  std::vector<ChatMsg> msgs{ChatMsg{"user", "hi", std::nullopt, std::nullopt}};
  ChatBodyArgs args{provider, model, msgs, thinking, json, tools, tool_choice, true};
  return openai_provider().build_chat_body(args).dump();
}

}  // namespace

TEST(OpenAiBody, ReasoningSwitchByProviderAndModel) {
  // The shared part has no braces, so a case can put a key on either side of it: `enable_thinking`
  // sorts before `max_tokens`, `thinking` after `stream_options`.
  const std::string base =
      R"("max_tokens":8192,"messages":[{"content":"hi","role":"user"}],"model":"M","stream":true,"stream_options":{"include_usage":true})";
  // For deepseek the switch depends on the model: the two real names get a `thinking` object, on
  // or off, while "M" gets none. The model is recognised in mixed case ("DeepSeek-Reasoner"), but
  // the provider is not: "Qwen" gets no switch where "qwen" does.
  struct Case {
    const char* provider;
    const char* model;
    bool thinking;
    std::string json;
  } cases[] = {
      {"deepseek", "DeepSeek-Reasoner", false,
       R"({"max_tokens":8192,"messages":[{"content":"hi","role":"user"}],"model":"DeepSeek-Reasoner","stream":true,"stream_options":{"include_usage":true},"thinking":{"type":"disabled"}})"},
      {"deepseek", "deepseek-v4-pro", true,
       R"({"max_tokens":8192,"messages":[{"content":"hi","role":"user"}],"model":"deepseek-v4-pro","stream":true,"stream_options":{"include_usage":true},"thinking":{"type":"enabled"}})"},
      {"deepseek", "M", true, "{" + base + "}"},
      {"siliconflow", "M", true, "{" + base + R"(,"thinking":{"type":"enabled"}})"},
      {"qwen", "M", false, R"({"enable_thinking":false,)" + base + "}"},
      {"openai", "M", true, "{" + base + "}"},
      {"custom", "M", false, "{" + base + "}"},
      {"Qwen", "M", true, "{" + base + "}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(body_for(c.provider, c.model, c.thinking), c.json) << c.provider << " " << c.model;
}

TEST(OpenAiBody, JsonModeToolChoiceAndToolsSorted) {
  // The keys are given out of order at both levels (`type` before `function`, `parameters` before
  // `name`), so the expected text shows that nested keys are sorted as well.
  Json tools = Json::parse(R"([{"type":"function","function":{"parameters":{},"name":"add","description":"d"}}])");
  EXPECT_EQ(
      body_for("openai", "M", false, true, "required", tools),
      R"({"max_tokens":8192,"messages":[{"content":"hi","role":"user"}],"model":"M","response_format":{"type":"json_object"},)"
      R"("stream":true,"stream_options":{"include_usage":true},"tool_choice":"required",)"
      R"("tools":[{"function":{"description":"d","name":"add","parameters":{}},"type":"function"}]})");
}

TEST(OpenAiProtocol, UrlsPingAndModels) {
  const auto& p = openai_provider();
  // Both trailing slashes go before the path is added; otherwise the URL would contain an empty
  // path segment.
  EXPECT_EQ(p.chat_urls("https://api.x/v1//", "m"), std::vector<std::string>{"https://api.x/v1/chat/completions"});
  // The second argument leaves no trace in the URL, which agrees with the single page stated next.
  EXPECT_EQ(p.models_url("https://api.x/v1/", 7), "https://api.x/v1/models");
  EXPECT_EQ(p.max_model_pages(), 1u);
  EXPECT_TRUE(p.extra_headers().empty());
  EXPECT_FALSE(p.try_next_endpoint("InvalidParameter url error"));
  EXPECT_EQ(p.ping_body("m").dump(), R"({"max_tokens":1,"messages":[{"content":"ping","role":"user"}],"model":"m"})");
  // An entry needs a string `id`, but the string may be empty: of the five, `{"x":1}` and the
  // number 7 drop out, and "a", "" and "b" remain.
  EXPECT_EQ(p.parse_models(Json::parse(R"({"data":[{"id":"a"},{"x":1},{"id":7},{"id":""},{"id":"b"}]})")),
            (std::vector<std::string>{"a", "", "b"}));
  // A `data` that is no array, or a root that is no object, gives an empty list.
  EXPECT_TRUE(p.parse_models(Json::parse(R"({"data":{}})")).empty());
  EXPECT_TRUE(p.parse_models(Json::parse(R"([1,2])")).empty());
}

TEST(OpenAiStreamLine, ItemsInTheirFixedOrder) {
  // The end marker is matched exactly, so "[done]" is treated like any other text that is not JSON
  // and yields nothing. When one payload holds several things, usage comes first, then the finish
  // reason, then the text. Empty content gives no Delta, yet an empty finish reason still gives an
  // item.
  struct Case {
    const char* payload;
    const char* items;
  } cases[] = {
      {"[DONE]", "Done"},
      {"[done]", ""},
      {"not json", ""},
      {"[1,2]", ""},
      {R"({"choices":[{"delta":{"content":"Hi"},"finish_reason":null}]})", "Delta(Hi)"},
      {R"({"choices":[{"delta":{"content":"","reasoning_content":"r"},"finish_reason":null}]})", "Reasoning(r)"},
      {R"({"choices":[{"delta":{"content":"x"},"finish_reason":"stop"}],"usage":{"prompt_tokens":1,"completion_tokens":2}})",
       "Usage(1,2,0) FinishReason(stop) Delta(x)"},
      {R"({"choices":[{"delta":{},"finish_reason":""}]})", "FinishReason()"},
      {R"({"choices":[],"usage":{"prompt_tokens":10,"completion_tokens":5,"prompt_tokens_details":{"cached_tokens":3}}})",
       "Usage(10,5,3)"},
      {R"({"usage":{"prompt_tokens":10,"prompt_cache_hit_tokens":0,"prompt_tokens_details":{"cached_tokens":3}}})",
       "Usage(10,0,0)"},
      {R"({"usage":{"prompt_tokens":12.0,"completion_tokens":-1}})", "Usage(0,0,0)"},
      {R"({"usage":null})", ""},
      {R"({"usage":{}})", "Usage(0,0,0)"},
      {R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"c","function":{"name":"f","arguments":"{"}},5]}}]})",
       "ToolCallDeltas([1,c,f,{] [0,-,-,-])"},
      {R"({"choices":[{"delta":{"tool_calls":[]}}]})", ""},
      {R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", "Delta(a)"},
  };
  // A `prompt_cache_hit_tokens` that is present wins over the nested count even when it is 0,
  // hence `Usage(10,0,0)` despite the 3. The counts 12.0 and -1 both read as 0. A null usage gives
  // no item, an empty object gives zeros. The stray 5 among the tool calls becomes a fragment with
  // index 0 and no fields, and only the first choice is read.
  for (const Case& c : cases)
    EXPECT_EQ(items_text(openai_provider().parse_stream_line(c.payload)), c.items) << c.payload;
}
