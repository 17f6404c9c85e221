/*
 * Checks the DashScope provider's side of a chat without sending anything: the two addresses a
 * model id leads to and their order, the error text that allows a move to the second, the exact
 * JSON of request bodies, and the items read from reply payloads. Each test calls
 * dashscope_provider() or read_search_source() directly and compares what comes back. Bodies are
 * compared as dumped text, so an added, missing or renamed field fails a test even when the rest
 * is right. Malformed input is expected to give empty or zero values rather than a failure.
 */
#include <gtest/gtest.h>

#include "item_text.hpp"
#include "kolve/ai/dashscope.hpp"

using namespace kolve::ai;

namespace {
const std::string kText = "/services/aigc/text-generation/generation";
const std::string kMulti = "/services/aigc/multimodal-generation/generation";
}  // namespace

// Each case expects both endpoints, and the model id decides only which comes first. Letter case
// makes no difference: QWEN3.6-PLUS goes multimodal first like qwen3.6-plus, and QWEN3.7-MAX text
// first like qwen3.7-max. A family prefix is not required either, since my-omni also goes
// multimodal first.
TEST(DashScopeUrls, OrderChosenFromTheModelId) {
  struct Case {
    const char* model;
    bool multimodal_first;
  } cases[] = {
      {"qwen3.6-plus", true}, {"qwen3.6-flash", true},  {"qwen3.7-max", false}, {"qwen3.5-omni-plus", true},
      {"qwen-plus", false},   {"qwen-max", false},      {"qwen-vl-max", true},  {"deepseek-chat", false},
      {"QWEN3.6-PLUS", true}, {"QWEN3.7-MAX", false},   {"QWEN-VL-PLUS", true}, {"qwen2.5", true},
      {"qwen3", false},       {"deepseek-v3.1", false}, {"my-omni", true},
  };
  for (const Case& c : cases) {
    // The base ends in a slash here and the expected addresses have just one before "services", so
    // chat_urls must drop the trailing slash before joining.
    auto urls = dashscope_provider().chat_urls("https://dashscope.aliyuncs.com/api/v1/", c.model);
    // An assertion and not an expectation, because urls[0] and urls[1] are read next and would be
    // out of bounds in a shorter list.
    ASSERT_EQ(urls.size(), 2u);
    std::string first = c.multimodal_first ? kMulti : kText, second = c.multimodal_first ? kText : kMulti;
    EXPECT_EQ(urls[0], "https://dashscope.aliyuncs.com/api/v1" + first) << c.model;
    EXPECT_EQ(urls[1], "https://dashscope.aliyuncs.com/api/v1" + second) << c.model;
  }
  // the paths in full, once, as the service documents them
  EXPECT_EQ(dashscope_provider().chat_urls("https://dashscope.aliyuncs.com/api/v1", "qwen-plus"),
            (std::vector<std::string>{
                "https://dashscope.aliyuncs.com/api/v1/services/aigc/text-generation/generation",
                "https://dashscope.aliyuncs.com/api/v1/services/aigc/multimodal-generation/generation"}));
}

TEST(DashScopeProtocol, FallbackModelsPingAndHeaders) {
  const auto& p = dashscope_provider();
  // Moving on to the other endpoint needs both "InvalidParameter" and "url error" in the raw error
  // text, in exactly this letter case. Either one alone, or both in another case, keeps the first
  // error.
  EXPECT_TRUE(p.try_next_endpoint(R"({"code":"InvalidParameter","message":"url error, please check url"})"));
  EXPECT_FALSE(p.try_next_endpoint("InvalidParameter only"));
  EXPECT_FALSE(p.try_next_endpoint("url error only"));
  EXPECT_FALSE(p.try_next_endpoint("invalidparameter URL ERROR"));
  // Both trailing slashes go before the path is added, and the page number is written as given,
  // with no padding.
  EXPECT_EQ(p.models_url("https://d/api/v1//", 3), "https://d/api/v1/models?page_size=100&page_no=3");
  EXPECT_EQ(p.models_url("https://d/api/v1", 10), "https://d/api/v1/models?page_size=100&page_no=10");
  EXPECT_EQ(p.max_model_pages(), 10u);
  auto headers = p.extra_headers();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].first, "X-DashScope-SSE");
  EXPECT_EQ(headers[0].second, "enable");
  EXPECT_EQ(
      p.ping_body("qwen-plus").dump(),
      R"({"input":{"messages":[{"content":"ping","role":"user"}]},"model":"qwen-plus","parameters":{"max_tokens":1,"result_format":"message"}})");
  // Only string "model" fields count: the entry with just "name" and the one holding the number 3
  // are skipped, while the empty string is kept.
  EXPECT_EQ(
      p.parse_models(Json::parse(R"({"output":{"models":[{"model":"a"},{"name":"x"},{"model":""},{"model":3}]}})")),
      (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(p.parse_models(Json::parse(R"({"output":{}})")).empty());
}

TEST(DashScopeBody, SearchOptionsAndTheirAbsence) {
  std::vector<ChatMsg> user{ChatMsg{"user", "hi", std::nullopt, std::nullopt}};
  // The same conversation with a tool result after the user's message, for the check that search
  // is then no longer forced.
  std::vector<ChatMsg> tool{ChatMsg{"user", "hi", std::nullopt, std::nullopt}, ChatMsg{"tool", "r", std::nullopt, "c"}};
  std::vector<ChatMsg> none;
  std::optional<Json> no_tools;
  std::optional<std::string> no_choice;
  auto body = [&](const std::vector<ChatMsg>& m, bool search, bool json, const std::optional<std::string>& choice,
                  const std::optional<Json>& tools) {
    std::string provider = "qwen", model = "qwen-plus";
    // ChatBodyArgs takes json, tools, choice, search, while the lambda takes search, json, choice,
    // tools. Both search and json are bool, so swapping them would still compile.
    return dashscope_provider().build_chat_body(ChatBodyArgs{provider, model, m, true, json, tools, choice, search});
  };
  EXPECT_EQ(
      body(user, true, false, no_choice, no_tools).dump(),
      R"({"input":{"messages":[{"content":"hi","role":"user"}]},"model":"qwen-plus","parameters":{"enable_search":true,)"
      R"("enable_thinking":true,"incremental_output":true,"max_tokens":8192,"result_format":"message",)"
      R"("search_options":{"citation_format":"[ref_<number>]","enable_citation":true,"enable_source":true,"forced_search":true}}})");
  // Search stays enabled but is not forced when the conversation ends in a tool result, nor when
  // it has no messages at all; with the user's message last, the body above has forced_search
  // true.
  EXPECT_EQ(body(tool, true, false, no_choice, no_tools)["parameters"]["search_options"]["forced_search"], false);
  EXPECT_EQ(body(none, true, false, no_choice, no_tools)["parameters"]["search_options"]["forced_search"], false);
  std::optional<std::string> choice = "required";
  std::optional<Json> tools = Json::array({Json{{"type", "function"}}});
  // With search off, enable_search and search_options are left out altogether instead of being
  // written as false. The json flag appears as response_format, and tools and tool_choice are
  // passed through unchanged.
  EXPECT_EQ(
      body(user, false, true, choice, tools)["parameters"].dump(),
      R"({"enable_thinking":true,"incremental_output":true,"max_tokens":8192,"response_format":{"type":"json_object"},)"
      R"("result_format":"message","tool_choice":"required","tools":[{"type":"function"}]})");
}

// A non-empty string "code" makes the payload an error and hides its output: the first case
// carries content "x" yet gives only ProviderError. An empty or numeric code is ignored. Otherwise
// items come out in a fixed order, whatever the order of the JSON keys, as the long case shows:
// usage, sources, finish reason, tool calls, reasoning, text. The finish reason "null", sent as a
// string, means not finished, and content lists yield their text parts joined, "a" and "b" as
// "ab". The escaped bytes are the UTF-8 form of the full-width colon.
TEST(DashScopeStreamLine, ItemsInTheirFixedOrder) {
  struct Case {
    const char* payload;
    const char* items;
  } cases[] = {
      {R"({"code":"InvalidParameter","message":"url error","output":{"choices":[{"message":{"content":"x"}}]}})",
       "ProviderError(InvalidParameter\xEF\xBC\x9Aurl error)"},
      {R"({"code":"Throttling"})", "ProviderError(Throttling\xEF\xBC\x9A)"},
      {R"({"code":"","output":{"choices":[{"message":{"content":"ok"}}]}})", "Delta(ok)"},
      {R"({"code":5,"output":{"choices":[{"message":{"content":"ok"}}]}})", "Delta(ok)"},
      {R"({"output":{"choices":[{"finish_reason":"null","message":{"content":"Hi"}}]}})", "Delta(Hi)"},
      {R"({"output":{"choices":[{"finish_reason":"stop","message":{"content":"Hi"}}]}})",
       "FinishReason(stop) Delta(Hi)"},
      {R"({"output":{"choices":[{"message":{"content":[{"text":"a"},{"image":"x"},{"text":"b"}]}}]}})", "Delta(ab)"},
      {R"({"output":{"choices":[{"message":{"content":[{"image":"x"}]}}]}})", ""},
      {R"({"output":{"search_info":{"search_results":[]}}})", ""},
      {R"({"output":{"search_info":{"search_results":[{"index":"3","title":"t"}]}}})", "Sources([3,t,,])"},
      {R"({"usage":{"input_tokens":100,"output_tokens":20},"output":{"search_info":{"search_results":[{"index":1,"title":"a","url":"u","site_name":"s"}]},)"
       R"("choices":[{"finish_reason":"tool_calls","message":{"tool_calls":[{"index":0,"id":"c","function":{"name":"f","arguments":"{}"}}],"reasoning_content":"r","content":"d"}}]}})",
       "Usage(100,20,0) Sources([1,a,u,s]) FinishReason(tool_calls) ToolCallDeltas([0,c,f,{}]) Reasoning(r) Delta(d)"},
      {"[DONE]", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(items_text(dashscope_provider().parse_stream_line(c.payload)), c.items) << c.payload;
}

// A whole number that fits 64 bits is cut to its low 32 bits, so 4294967296 (2^32) becomes 0 and
// 4294967297 becomes 1. Text must be all digits after an optional plus sign, hence "12a" and "-3"
// give 0. Negative, fractional, null and larger values also give 0, so an index of 0 does not show
// whether the input was usable.
TEST(DashScopeSearchSource, IndexFromNumbersAndDecimalTexts) {
  struct Case {
    const char* index;
    uint32_t value;
  } cases[] = {
      {"3", 3},
      {"\"3\"", 3},
      {"\"+7\"", 7},
      {"4294967296", 0},
      {"4294967297", 1},
      {"\"4294967297\"", 1},
      {"-1", 0},
      {"2.5", 0},
      {"\"\"", 0},
      {"\"+\"", 0},
      {"\"12a\"", 0},
      {"\"-3\"", 0},
      {"null", 0},
      {"18446744073709551616", 0},
      {"\"18446744073709551616\"", 0},
  };
  for (const Case& c : cases) {
    // The table text is pasted in as raw JSON, so a case with escaped quotes tests a string and
    // one without them a number.
    Json element = Json::parse(std::string(R"({"index":)") + c.index + "}");
    EXPECT_EQ(read_search_source(element).index, c.value) << c.index;
  }
  // A title of the wrong type and a missing site_name both read as empty text, without spoiling
  // the url beside them.
  SearchSource s = read_search_source(Json::parse(R"({"title":5,"url":"u"})"));
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.url, "u");
  EXPECT_EQ(s.site_name, "");
}
