// The AI commands against the loopback servers: the exact wire form of each
// request, the events of ai_chat in order, fallbacks, failures, cancel,
// proxies and TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "kolve/ai/commands.hpp"
#include "kolve/ai/history.hpp"
#include "test_server.hpp"

using namespace kolve::ai;
using kolve::testing::sse;
using kolve::testing::TestServers;

namespace {

// Resets the shared servers first, so the requests a test counts are its own. Call it before
// scripting replies.
const TestServers& servers() {
  auto& s = TestServers::shared();
  s.reset();
  return s;
}

// Builds services that do not depend on the machine: the empty environment keeps its proxy
// variables out, and ca_file lets the HTTPS tests accept the loopback certificate. The key lookup
// gives the same stored key for each name, or none by default.
AiServices services_with(std::optional<std::string> stored = std::nullopt) {
  AiServices services;
  services.env = kolve::testing::empty_environment();
  services.ca_file = TestServers::shared().ca_file;
  // Captures the key by value because the lookup runs after this function has returned.
  services.keys = [stored](const std::string&) {
    KeyLookup k;
    k.key = stored;
    return k;
  };
  return services;
}

// Records the events of a call in the order they arrive. The sink holds a pointer to this object,
// so the object must outlive the call that uses it.
struct Channel {
  std::mutex mutex;
  std::vector<std::string> events;
  std::function<void(const std::string&)> on_event;
  ChannelSink sink() {
    return [this](const std::string& json) {
      {
        std::lock_guard lock(mutex);
        events.push_back(json);
      }
      // Runs after the lock is released, so a hook can call a command or look at the events
      // without blocking on the mutex.
      if (on_event) on_event(json);
      return true;
    };
  }
};

// The conversation id is built from provider and model, so calls with the same pair share one id.
// Tests of cancelling set their own.
AiChatArgs chat_args(const std::string& base, const std::string& provider = "deepseek",
                     const std::string& model = "deepseek-chat") {
  AiChatArgs a;
  a.doc_id = "doc-" + provider + model;
  a.provider = provider;
  a.model = model;
  a.base_url = base;
  a.messages = {ChatMsg{"system", "sys", std::nullopt, std::nullopt},
                ChatMsg{"user", "hi", std::nullopt, std::nullopt}};
  a.key = "sk-test";
  return a;
}

// Compares names exactly, case included, and returns the first match. An absent header gives
// nullopt, which lets a test assert that it was not sent.
std::optional<std::string> header(const Json& request, const std::string& name) {
  for (const auto& pair : request["headers"])
    if (pair[0].get<std::string>() == name) return pair[1].get<std::string>();
  return std::nullopt;
}

// The null finish_reason marks a chunk in the middle of a stream.
Json openai_chunk(const std::string& content) {
  return Json{{"choices", Json::array({Json{{"delta", Json{{"content", content}}}, {"finish_reason", nullptr}}})}};
}

// Each piece becomes a chunk of its own, so a test decides where the stream is split. Base64 is
// needed because a piece may end inside a UTF-8 character, which a JSON string cannot carry.
Json sse_reply(const std::vector<std::string>& pieces, double delay = 0) {
  Json chunks = Json::array();
  for (const auto& p : pieces) chunks.push_back(Json{{"b64", kolve::testing::base64(p)}, {"delay", delay}});
  return Json{{"status", 200}, {"headers", {{"Content-Type", "text/event-stream"}}}, {"chunks", chunks}};
}

const std::string kDashBase = "/api/v1";

}  // namespace

// One stream carries text, reasoning, a tool call, the finish reason and usage, so both the events
// and their order are checked.
TEST(AiChat, OpenAiStreamArrivesInOrderWithTheExactWireForm) {
  const auto& s = servers();
  // The tool call arrives in two parts under index 0: the first has the id, the name and {"a", the
  // second just :1}. They must be joined to {"a":1}.
  std::string stream =
      sse(openai_chunk("Hel")) + sse(openai_chunk("lo \xE4\xB8\xAD")) +
      sse(Json::parse(R"({"choices":[{"delta":{"reasoning_content":"think"}}]})")) +
      sse(Json::parse(
          R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"add_node","arguments":"{\"a\""}}]}}]})")) +
      sse(Json::parse(R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":":1}"}}]}}]})")) +
      sse(Json::parse(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})")) +
      sse(Json::parse(
          R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":4,"prompt_cache_hit_tokens":2}})")) +
      "data: [DONE]\n\n";
  // Split at awkward places: inside "data:", inside the three-byte character.
  size_t mid = stream.find("\xE4\xB8") + 1;
  // The first piece is "dat". The second ends after the first byte of the character, because mid
  // is one past its start, and the third begins with the two bytes left.
  s.script(Json::array({sse_reply({stream.substr(0, 3), stream.substr(3, mid - 3), stream.substr(mid)})}));
  Channel channel;
  // The base ends in a slash, and the path checked below must not contain a double one.
  AiChatArgs args = chat_args(s.http_url("/v1/"));
  args.tools = Json::parse(R"([{"type":"function","function":{"name":"add_node","parameters":{"type":"object"}}}])");
  args.tool_choice = "required";
  CommandResult result = ai_chat(args, channel.sink(), services_with());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(reply_value(result).is_null());
  // The tool call appears once, complete, and not per fragment. The finish reason arrives before
  // the usage chunk but is held back, so done stays the last event.
  EXPECT_EQ(channel.events,
            (std::vector<std::string>{
                R"({"kind":"delta","text":"Hel"})",
                "{\"kind\":\"delta\",\"text\":\"lo \xE4\xB8\xAD\"}",
                R"({"kind":"reasoning","text":"think"})",
                R"({"kind":"tool_calls","calls":[{"id":"call_1","name":"add_node","arguments":"{\"a\":1}"}]})",
                R"({"kind":"usage","prompt":9,"completion":4,"cached":2})",
                R"({"kind":"done","finish_reason":"tool_calls"})",
            }));
  Json requests = s.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/v1/chat/completions");
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer sk-test");
  EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");
  // This header belongs to the DashScope protocol and must be absent here.
  EXPECT_EQ(header(requests[0], "X-DashScope-SSE"), std::nullopt);
  // Compares the body as text, so key order counts: keys are sorted at every level. The adjacent
  // raw strings form one string.
  EXPECT_EQ(requests[0]["body"],
            R"({"max_tokens":8192,"messages":[{"content":"sys","role":"system"},{"content":"hi","role":"user"}],)"
            R"("model":"deepseek-chat","stream":true,"stream_options":{"include_usage":true},"tool_choice":"required",)"
            R"("tools":[{"function":{"name":"add_node","parameters":{"type":"object"}},"type":"function"}]})");
}

TEST(AiChat, StreamWithoutEndMarkerStillSendsDoneAndStoredKeyIsUsed) {
  const auto& s = servers();
  // The line starting with a colon is an SSE comment and yields no event. The stream then ends
  // with neither a finish reason nor [DONE], so done carries null.
  s.script(Json::array({sse_reply({sse(openai_chunk("x")), ": keep-alive\n\n"})}));
  Channel channel;
  AiChatArgs args = chat_args(s.http_url("/v1"));
  // An empty key counts as no key, which makes the stored one apply.
  args.key = "";
  CommandResult result = ai_chat(args, channel.sink(), services_with("stored-key"));
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(channel.events.back(), R"({"kind":"done","finish_reason":null})");
  EXPECT_EQ(header(s.requests()[0], "Authorization"), "Bearer stored-key");
}

// Status 200 alone does not make a reply usable: a web page and a complete JSON answer both have
// to end in an error event, each with its own hint in the message.
TEST(AiChat, ASuccessReplyThatIsNoStreamGivesOneErrorEvent) {
  const std::pair<Json, std::string> cases[] = {
      {{{"status", 200}, {"headers", {{"Content-Type", "text/html"}}}, {"body", "<html><body>首页</body></html>"}},
       "接口地址"},
      {{{"status", 200},
        {"headers", {{"Content-Type", "application/json"}}},
        {"body", R"({"choices":[{"message":{"content":"hi"}}]})"}},
       "stream"},
  };
  for (const auto& [reply, cause] : cases) {
    const auto& s = servers();
    s.script(Json::array({reply}));
    Channel channel;
    CommandResult result = ai_chat(chat_args(s.http_url("/v1")), channel.sink(), services_with());
    // The command itself resolves, since the failure is told through the channel.
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(reply_value(result).is_null());
    ASSERT_EQ(channel.events.size(), 1u) << channel.events.back();
    Json event = Json::parse(channel.events[0]);
    EXPECT_EQ(event["kind"], "error");
    EXPECT_NE(event["message"].get<std::string>().find(cause), std::string::npos) << event.dump();
  }
}

TEST(AiChat, ErrorStatusGivesOneErrorEventWithStatusAndBody) {
  const auto& s = servers();
  s.script(Json::array({{{"status", 401}, {"body", R"({"error":{"message":"bad key"}})"}}}));
  Channel channel;
  CommandResult result = ai_chat(chat_args(s.http_url("/v1")), channel.sink(), services_with());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(reply_value(result).is_null());
  ASSERT_EQ(channel.events.size(), 1u);
  // The message holds the status with its reason phrase, followed by the body unchanged.
  EXPECT_EQ(Json::parse(channel.events[0])["message"], "接口 401 Unauthorized：{\"error\":{\"message\":\"bad key\"}}");
}

TEST(AiChat, DashScopeUrlErrorFallsBackToTheOtherEndpointSilently) {
  const auto& s = servers();
  // In the first chunk finish_reason is the string "null", which must not be taken for a real
  // reason; the done event carries "stop" from the second chunk.
  std::string good =
      sse(Json::parse(R"({"output":{"choices":[{"message":{"content":"ok"},"finish_reason":"null"}]}})")) +
      sse(Json::parse(
          R"({"output":{"choices":[{"message":{"content":""},"finish_reason":"stop"}]},"usage":{"input_tokens":3,"output_tokens":1}})"));
  s.script(Json::array(
      {{{"status", 400}, {"body", R"({"code":"InvalidParameter","message":"url error, please check url!"})"}},
       sse_reply({good})}));
  Channel channel;
  // The native protocol is chosen by "dashscope." in the URL: reach the loopback
  // server through a name under localhost that carries it.
  AiChatArgs args =
      chat_args("http://dashscope.localhost:" + std::to_string(s.http_port) + kDashBase, "qwen", "qwen3.6-plus");
  AiServices services = services_with();
  CommandResult result = ai_chat(args, channel.sink(), services);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // Nothing of the refused first attempt shows. The usage reply has no cache count, which becomes
  // 0.
  EXPECT_EQ(channel.events, (std::vector<std::string>{R"({"kind":"delta","text":"ok"})",
                                                      R"({"kind":"usage","prompt":3,"completion":1,"cached":0})",
                                                      R"({"kind":"done","finish_reason":"stop"})"}));
  Json requests = s.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/api/v1/services/aigc/multimodal-generation/generation");
  EXPECT_EQ(requests[1]["path"], "/api/v1/services/aigc/text-generation/generation");
  // The fallback changes the endpoint and leaves the body as it was.
  EXPECT_EQ(requests[0]["body"], requests[1]["body"]);
  EXPECT_EQ(header(requests[1], "X-DashScope-SSE"), "enable");
  EXPECT_EQ(header(requests[1], "Authorization"), "Bearer sk-test");
  Json body = Json::parse(requests[1]["body"].get<std::string>());
  // Forced search is in the body although args.search was left unset.
  EXPECT_EQ(body["parameters"]["search_options"]["forced_search"], true);
}

// A refusal may also come inside a stream with status 200. Trying the next endpoint is allowed
// while the channel has received nothing; afterwards the user would see two answers mixed.
TEST(AiChat, DashScopeInStreamErrorFallsBackOnlyBeforeAnyEvent) {
  const auto& s = servers();
  std::string refusal = sse(Json::parse(R"({"code":"InvalidParameter","message":"url error"})"));
  std::string good = sse(Json::parse(R"({"output":{"choices":[{"message":{"content":"second"}}]}})"));
  std::string base = "http://dashscope.localhost:" + std::to_string(s.http_port) + kDashBase;

  s.script(Json::array({sse_reply({refusal}), sse_reply({good})}));
  Channel first;
  ASSERT_TRUE(ai_chat(chat_args(base, "qwen", "qwen-plus"), first.sink(), services_with()).ok());
  EXPECT_EQ(first.events.front(), R"({"kind":"delta","text":"second"})");
  // The refused request and the one that answered.
  EXPECT_EQ(s.requests().size(), 2u);

  // Clears the two requests above, so the count below covers this part alone.
  s.reset();
  std::string delta = sse(Json::parse(R"({"output":{"choices":[{"message":{"content":"shown"}}]}})"));
  // The second reply is scripted but must stay unused: one delta has already been shown, so the
  // refusal becomes an error event.
  s.script(Json::array({sse_reply({delta, refusal}), sse_reply({good})}));
  Channel second;
  ASSERT_TRUE(ai_chat(chat_args(base, "qwen", "qwen-plus"), second.sink(), services_with()).ok());
  EXPECT_EQ(second.events,
            (std::vector<std::string>{R"({"kind":"delta","text":"shown"})",
                                      "{\"kind\":\"error\",\"message\":\"接口报错：InvalidParameter：url error\"}"}));
  EXPECT_EQ(s.requests().size(), 1u);

  // On the last candidate the refusal is an ordinary error event.
  s.reset();
  s.script(Json::array({{{"status", 400}, {"body", "InvalidParameter: url error"}},
                        {{"status", 400}, {"body", "InvalidParameter: url error"}}}));
  Channel third;
  ASSERT_TRUE(ai_chat(chat_args(base, "qwen", "qwen-plus"), third.sink(), services_with()).ok());
  // Both endpoints refuse, this time in plain text, and the first refusal must leave no event.
  ASSERT_EQ(third.events.size(), 1u);
  EXPECT_EQ(Json::parse(third.events[0])["message"], "接口 400 Bad Request：InvalidParameter: url error");
}

TEST(AiChat, CutConnectionRejectsAfterTheEventsAlreadySent) {
  const auto& s = servers();
  Json reply = sse_reply({sse(openai_chunk("part"))});
  // Drops the connection after the delta, so the body ends in a transport error and not as a
  // finished stream.
  reply["cut"] = true;
  s.script(Json::array({reply}));
  Channel channel;
  CommandResult result = ai_chat(chat_args(s.http_url("/v1")), channel.sink(), services_with());
  // Unlike an error status, a broken connection makes the command fail, and neither an error nor a
  // done event is sent.
  EXPECT_FALSE(result.ok());
  // A result of 0 from rfind with start 0 means the text begins with this phrase; the rest of the
  // message is left open.
  EXPECT_EQ(result.error().message.rfind("error reading response body", 0), 0u) << result.error().message;
  EXPECT_EQ(channel.events, std::vector<std::string>{R"({"kind":"delta","text":"part"})"});
}

TEST(AiChat, CancelMidStreamStopsTheEventsAndResolvesWithNull) {
  const auto& s = servers();
  // The delay between chunks makes sure that later ones are still to come when the first event
  // triggers the cancel.
  s.script(Json::array({sse_reply(
      {sse(openai_chunk("one")), sse(openai_chunk("two")), sse(openai_chunk("three")), "data: [DONE]\n\n"}, 0.2)}));
  Channel channel;
  AiChatArgs args = chat_args(s.http_url("/v1"));
  args.doc_id = "cancel-doc";
  ai_cancel({"cancel-doc"});  // before the call: wiped by its registration
  // Cancels from inside the sink, during delivery of the first delta. Neither "two" nor a done
  // event may follow.
  channel.on_event = [](const std::string&) { ai_cancel({"cancel-doc"}); };
  CommandResult result = ai_chat(args, channel.sink(), services_with());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(reply_value(result).is_null());
  EXPECT_EQ(channel.events, std::vector<std::string>{R"({"kind":"delta","text":"one"})"});

  // A cancel after the last chunk does not stop the closing events.
  s.script(Json::array({sse_reply({sse(openai_chunk("last"))})}));
  Channel late;
  // Reacts to the delta alone, so the done event does not cancel again.
  late.on_event = [](const std::string& json) {
    if (json.find("\"delta\"") != std::string::npos) ai_cancel({"cancel-doc"});
  };
  ASSERT_TRUE(ai_chat(args, late.sink(), services_with()).ok());
  // No chunk was left to stop, so the call ends as usual, with a null reason because the stream
  // gave none.
  EXPECT_EQ(late.events,
            (std::vector<std::string>{R"({"kind":"delta","text":"last"})", R"({"kind":"done","finish_reason":null})"}));

  // The next call for the same conversation streams normally.
  s.script(Json::array({sse_reply({sse(openai_chunk("again")), "data: [DONE]\n\n"})}));
  Channel next;
  // The id still carries the late cancel, and registering this call has to wipe it.
  ASSERT_TRUE(ai_chat(args, next.sink(), services_with()).ok());
  EXPECT_EQ(next.events.size(), 2u);
}

TEST(AiChat, OverlongLineEndsWithTheLineLengthError) {
  const auto& s = servers();
  Json reply = sse_reply({sse(openai_chunk("before"))});
  // Adds 5,242,880 characters without a line break. A reader that waited for the end of the line
  // would have to hold them all.
  reply["chunks"].push_back(Json{{"repeat", "x"}, {"times", 5 * 1024 * 1024}});
  s.script(Json::array({reply}));
  Channel channel;
  CommandResult result = ai_chat(chat_args(s.http_url("/v1")), channel.sink(), services_with());
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The complete event before the long line is kept, and no done event follows the error.
  EXPECT_EQ(channel.events,
            (std::vector<std::string>{R"({"kind":"delta","text":"before"})",
                                      R"({"kind":"error","message":"响应流异常（单行过长），已中止"})"}));
}

TEST(AiChat, ChecksRejectBeforeAnythingIsSent) {
  const auto& s = servers();
  Channel channel;
  AiChatArgs no_key = chat_args(s.http_url("/v1"));
  // Neither the arguments nor the services have a key now.
  no_key.key = std::nullopt;
  EXPECT_EQ(ai_chat(no_key, channel.sink(), services_with()).error().message, "未配置 API Key");
  // The scheme check is case-sensitive, so capital letters are refused.
  AiChatArgs bad_base = chat_args("HTTP://127.0.0.1");
  EXPECT_EQ(ai_chat(bad_base, channel.sink(), services_with()).error().message,
            "接口地址必须以 http:// 或 https:// 开头");
  AiChatArgs bad_proxy = chat_args(s.http_url("/v1"));
  // The socks5h scheme is not among the accepted ones, close as it is to socks5.
  bad_proxy.proxy = "socks5h://127.0.0.1:1";
  EXPECT_EQ(ai_chat(bad_proxy, channel.sink(), services_with()).error().message,
            "代理地址必须以 http://、https:// 或 socks5:// 开头");
  AiChatArgs broken_proxy = chat_args(s.http_url("/v1"));
  // Passes the check of the scheme but names no host, so the failure comes later, when the client
  // is built.
  broken_proxy.proxy = "http://";
  EXPECT_EQ(ai_chat(broken_proxy, channel.sink(), services_with()).error().message.rfind("builder error", 0), 0u);
  // All four calls share this channel and server, so one look at the end covers them together.
  EXPECT_TRUE(channel.events.empty());
  EXPECT_TRUE(s.requests().empty());
}

TEST(AiChat, SendingFailuresRejectWithoutEventsAndNeverShowTheKey) {
  Channel channel;
  // Port 1 on the loopback address is expected to have no listener, so the connection is refused.
  AiChatArgs refused = chat_args("http://127.0.0.1:1/v1");
  refused.key = "sk-secret-123";
  CommandResult r = ai_chat(refused, channel.sink(), services_with());
  EXPECT_FALSE(r.ok());
  // The message shows the URL, which helps to find a wrong address, but not the key.
  EXPECT_EQ(r.error().message.rfind("error sending request for url (http://127.0.0.1:1/v1/chat/completions)", 0), 0u)
      << r.error().message;
  EXPECT_EQ(r.error().message.find("sk-secret"), std::string::npos);

  const auto& s = servers();
  AiChatArgs injected = chat_args(s.http_url("/v1"));
  // Sent as it stands, the line break would start a header of its own. The call must fail before a
  // request goes out, and its error must not quote the key.
  injected.key = "sk-secret\r\nX-Injected: 1";
  CommandResult bad = ai_chat(injected, channel.sink(), services_with());
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.find("sk-secret"), std::string::npos);
  EXPECT_TRUE(s.requests().empty());
  EXPECT_TRUE(channel.events.empty());
}

TEST(AiChat, HttpsThroughAPerRequestSocks5Proxy) {
  const auto& s = servers();
  s.script(Json::array({sse_reply({sse(openai_chunk("secure")), "data: [DONE]\n\n"})}));
  Channel channel;
  AiChatArgs args = chat_args(s.https_url("/v1"));
  // The spaces around the address must be trimmed before it is used.
  args.proxy = " socks5://127.0.0.1:" + std::to_string(s.socks5_port) + " ";
  CommandResult result = ai_chat(args, channel.sink(), services_with());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(channel.events.front(), R"({"kind":"delta","text":"secure"})");
  Json log = s.proxy_log();
  // One entry in the log proves that the connection went through the proxy and not straight to the
  // server.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["type"], "socks5");
  EXPECT_EQ(log[0]["target"], "127.0.0.1:" + std::to_string(s.https_port));
}

// The ping body asks for one token and has no stream key, and the reply {} shows that a success
// status is enough.
TEST(AiTest, ResolvesOnSuccessStatusAndSendsThePingBody) {
  const auto& s = servers();
  s.script(Json::array({{{"status", 200}, {"body", "{}"}}}));
  AiTestArgs args{"openai", "gpt-x", s.http_url("/v1/"), std::string("k"), std::nullopt};
  CommandResult r = ai_test(args, services_with());
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(reply_value(r).is_null());
  Json req = s.requests()[0];
  EXPECT_EQ(req["path"], "/v1/chat/completions");
  EXPECT_EQ(req["body"], R"({"max_tokens":1,"messages":[{"content":"ping","role":"user"}],"model":"gpt-x"})");
  EXPECT_EQ(header(req, "Authorization"), "Bearer k");
}

// An error status makes ai_test fail with the text that ai_chat would send as an event.
TEST(AiTest, ErrorStatusRejectsWithBodyAndDashScopeFallsBack) {
  const auto& s = servers();
  s.script(Json::array({{{"status", 401}, {"body", "invalid api key"}}}));
  AiTestArgs wrong{"deepseek", "deepseek-chat", s.http_url("/v1"), std::string("bad"), std::nullopt};
  EXPECT_EQ(ai_test(wrong, services_with()).error().message, "接口 401 Unauthorized：invalid api key");

  s.reset();
  s.script(Json::array({{{"status", 400}, {"body", R"({"code":"InvalidParameter","message":"url error"})"}},
                        {{"status", 200}, {"body", "{}"}}}));
  std::string base = "http://dashscope.localhost:" + std::to_string(s.http_port) + kDashBase;
  // The last member is the proxy; an empty string there means none.
  AiTestArgs dash{"qwen", "qwen-vl-max", base, std::string("k"), std::string("")};
  CommandResult r = ai_test(dash, services_with());
  ASSERT_TRUE(r.ok()) << r.error().message;
  Json requests = s.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/api/v1/services/aigc/multimodal-generation/generation");
  // The ping is not streamed, so the SSE header is left out even for DashScope.
  EXPECT_EQ(header(requests[0], "X-DashScope-SSE"), std::nullopt);
  EXPECT_EQ(
      requests[1]["body"],
      R"({"input":{"messages":[{"content":"ping","role":"user"}]},"model":"qwen-vl-max","parameters":{"max_tokens":1,"result_format":"message"}})");

  // An empty key with no stored one ends at the key check, as in ai_chat.
  AiTestArgs no_key{"openai", "m", s.http_url("/v1"), std::string(""), std::nullopt};
  EXPECT_EQ(ai_test(no_key, services_with()).error().message, "未配置 API Key");
}

// 400 chunks of 1 MiB behind an error status: one command reads 64 KiB of
// them, cut at a character boundary and marked, and stops there.
Json huge_error_body(const std::string& head) {
  // The head comes before the three-byte characters and shifts them, which decides whether the cap
  // falls inside one.
  Json chunks = Json::array({{{"data", head}}});
  for (int i = 0; i < 400; ++i) chunks.push_back({{"repeat", "错"}, {"times", 1 << 18}});
  return Json::array({{{"status", 400}, {"chunks", chunks}}});
}

TEST(ErrorBodies, AHugeErrorBodyIsCutAndMarkedInEveryCommand) {
  const auto& s = servers();
  // The prefix includes the head given to huge_error_body, so kept is shorter than the body text
  // by that many bytes.
  auto expect_cut = [](const std::string& text, const std::string& prefix) {
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text.substr(0, 200);
    ASSERT_TRUE(text.ends_with(kCutMark));
    std::string kept = text.substr(prefix.size(), text.size() - prefix.size() - kCutMark.size());
    EXPECT_LE(kept.size(), kErrorBodyLimit);
    // The slack of 4 covers up to two bytes of head removed with the prefix and up to two lost at
    // a split character. The first case reaches it exactly: 65,536 - 2 - 2 = 65,532.
    EXPECT_GE(kept.size(), kErrorBodyLimit - 4);
    EXPECT_EQ(kept.find("\xEF\xBF\xBD"), std::string::npos);  // no broken character at the cut
  };
  // After "xy" 65,534 bytes are left, which is 21,844 characters of three bytes and two bytes
  // over.
  s.script(huge_error_body("xy"));  // the cap falls inside a character
  AiTestArgs test_args{"openai", "m", s.http_url("/v1"), std::string("k"), std::nullopt};
  expect_cut(ai_test(test_args, services_with()).error().message, "接口 400 Bad Request：xy");

  // After "y" 65,535 bytes are left, exactly 21,845 characters, so here the cap falls between two
  // of them.
  s.script(huge_error_body("y"));
  Channel channel;
  CommandResult chat = ai_chat(chat_args(s.http_url("/v1")), channel.sink(), services_with());
  ASSERT_TRUE(chat.ok()) << chat.error().message;
  ASSERT_EQ(channel.events.size(), 1u);
  expect_cut(Json::parse(channel.events[0])["message"].get<std::string>(), "接口 400 Bad Request：y");

  // A model list is never cut: past its cap the call fails.
  s.script(Json::array(
      {{{"status", 200},
        {"chunks", Json::array({{{"data", R"({"data":[)"}}, {{"repeat", "{\"id\":\"m\"},"}, {"times", 1 << 20}}})}}}));
  // The scripted entries take 11 × 1,048,576 = 11,534,336 bytes and the array is not closed. The
  // error must be about size and not about broken JSON.
  AiListModelsArgs list_args{"openai", s.http_url("/v1"), std::string("k"), std::nullopt};
  EXPECT_EQ(ai_list_models(list_args, services_with()).error().message, kModelListTooLargeText);
}

TEST(ErrorBodies, ABodyUnderTheCapIsKeptWhole) {
  ErrorBody body;
  EXPECT_TRUE(body.append(std::string(kErrorBodyLimit - 1, 'a')));
  // This byte fills the body to exactly the limit, which still counts as whole and gets no mark.
  EXPECT_TRUE(body.append("b"));
  EXPECT_EQ(body.text(), std::string(kErrorBodyLimit - 1, 'a') + "b");
  // The first byte past the limit is dropped. The false result tells the caller to stop reading,
  // and text() now ends with the mark.
  EXPECT_FALSE(body.append("c"));
  EXPECT_EQ(body.text(), std::string(kErrorBodyLimit - 1, 'a') + "b" + std::string(kCutMark));
}

TEST(AiTest, ThroughAnEnvironmentConnectProxy) {
  const auto& s = servers();
  // A 204 with an empty body has to count as success like a 200.
  s.script(Json::array({{{"status", 204}, {"body", ""}}}));
  AiServices services = services_with();
  int port = s.connect_proxy_port;
  // Answers for HTTPS_PROXY alone. The request sets no proxy of its own, so this variable is what
  // leads it through the proxy.
  services.env = [port](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HTTPS_PROXY") return "http://127.0.0.1:" + std::to_string(port);
    return std::nullopt;
  };
  AiTestArgs args{"openai", "m", s.https_url("/v1"), std::string("k"), std::nullopt};
  CommandResult r = ai_test(args, services);
  ASSERT_TRUE(r.ok()) << r.error().message;
  Json log = s.proxy_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["type"], "connect");
}

TEST(AiListModels, OpenAiOneRequestFilteredSortedDeduplicated) {
  const auto& s = servers();
  s.script(Json::array(
      {{{"body",
         R"({"data":[{"id":"qwen-max"},{"id":"deepseek-chat"},{"id":"qwen-max"},{"id":"text-embedding-3"},{"id":"deepseek-reasoner"},{"id":"gpt-4o-2024-05-13"}]})"}}}));
  // Two slashes at the end of the base must both go. No key is given, so the stored one is used.
  AiListModelsArgs args{"deepseek", s.http_url("/v1//"), std::nullopt, std::nullopt};
  CommandResult r = ai_list_models(args, services_with("k"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  // Six entries become three: the second qwen-max is merged, the embedding model and the dated
  // gpt-4o name are filtered out, and the rest is sorted.
  EXPECT_EQ(reply_value(r).dump(), R"(["deepseek-chat","deepseek-reasoner","qwen-max"])");
  Json requests = s.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["path"], "/v1/models");
  EXPECT_EQ(header(requests[0], "Authorization"), "Bearer k");
  // A GET without a body carries no content type either.
  EXPECT_EQ(header(requests[0], "Content-Type"), std::nullopt);
  EXPECT_EQ(requests[0]["body"], "");
}

TEST(AiListModels, DashScopePagesUntilAnEmptyPageOrTheTenth) {
  const auto& s = servers();
  // Builds one page of distinct names, qwen-m0 upwards, so that removing duplicates cannot lower
  // the counts checked below.
  auto page = [](int from, int count) {
    Json models = Json::array();
    for (int i = from; i < from + count; ++i) models.push_back(Json{{"model", "qwen-m" + std::to_string(i)}});
    return Json{{"body", Json{{"output", Json{{"models", models}}}}.dump()}};
  };
  std::string base = "http://dashscope.localhost:" + std::to_string(s.http_port) + kDashBase;
  // The second page is short with 50 entries, yet paging goes on; it takes the empty third page to
  // end it.
  s.script(Json::array({page(0, 100), page(100, 50), page(0, 0)}));
  CommandResult r = ai_list_models({"qwen", base, std::string("k"), std::nullopt}, services_with());
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(reply_value(r).size(), 150u);
  Json requests = s.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2]["path"], "/api/v1/models?page_size=100&page_no=3");

  s.reset();
  Json pages = Json::array();
  // Eleven full pages are on offer. Ten are fetched, giving 10 × 100 = 1000 models, and the last
  // stays unasked.
  for (int p = 0; p < 11; ++p) pages.push_back(page(p * 100, 100));
  s.script(pages);
  CommandResult all = ai_list_models({"qwen", base, std::string("k"), std::nullopt}, services_with());
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(reply_value(all).size(), 1000u);
  EXPECT_EQ(s.requests().size(), 10u);
}

TEST(AiListModels, FailuresOfAPage) {
  const auto& s = servers();
  s.script(Json::array({{{"status", 401}, {"body", "secret details"}}}));
  AiListModelsArgs args{"openai", s.http_url("/v1"), std::string("k"), std::nullopt};
  // The message gives the status alone and leaves out the body, unlike the one from ai_test.
  EXPECT_EQ(ai_list_models(args, services_with()).error().message, "接口返回 401 Unauthorized");

  // With a success status but no valid JSON, the call fails while decoding.
  s.script(Json::array({{{"body", "<html>"}}}));
  std::string error = ai_list_models(args, services_with()).error().message;
  EXPECT_EQ(error.rfind("error decoding response body: ", 0), 0u) << error;

  // Valid JSON without a data list is no error and gives an empty model list.
  s.script(Json::array({{{"body", R"({"object":"list"})"}}}));
  CommandResult empty = ai_list_models(args, services_with());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(reply_value(empty), Json::array());
}

TEST(AiChat, CancelAgainstASilentServerClosesTheConnectionAtOnce) {
  // Silent before its head, and silent after its head; each holds for up to
  // 60 s unless released, so a call that waits for the server takes that long.
  const std::pair<const char*, Json> cases[] = {
      {"before the head", Json{{"delay_head", 60}, {"body", "late"}}},
      {"after the head", Json{{"status", 200},
                              {"headers", {{"Content-Type", "text/event-stream"}}},
                              {"chunks", Json::array({Json{{"b64", kolve::testing::base64(sse(openai_chunk("first")))}},
                                                      Json{{"hold", "silent"}}})}}},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    const auto& s = servers();
    s.script(Json::array({reply}));
    Channel channel;
    AiChatArgs args = chat_args(s.http_url("/v1"));
    args.doc_id = "silent-doc";
    // Filled by the other thread and read after join, which makes the value visible here without a
    // lock.
    std::optional<CommandResult> result;
    const auto start = std::chrono::steady_clock::now();
    std::thread chat([&] { result = ai_chat(args, channel.sink(), services_with()); });
    // Gives the call time to register and to reach the silent server. A cancel sent earlier would
    // be wiped by the registration.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ai_cancel({"silent-doc"});
    chat.join();
    const auto took = std::chrono::steady_clock::now() - start;
    s.reset();  // releases the held reply
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok()) << result->error().message;
    EXPECT_TRUE(reply_value(*result).is_null());
    // Far below the server's 60 s: the call did not wait for it.
    EXPECT_LT(took, std::chrono::seconds(30));
    // In the second case the first delta may have arrived, so events are allowed; a cancelled call
    // just must not report done.
    for (const std::string& e : channel.events) EXPECT_EQ(e.find("\"done\""), std::string::npos) << e;
  }
}

TEST(AiChat, AHugeEarlierReplyIsCutWithANoteInTheNextRequest) {
  const auto& s = servers();
  // A reply of 3.2 MB in 400 deltas.
  std::string stream;
  const std::string piece(8000, 'r');
  for (int i = 0; i < 400; ++i) stream += sse(openai_chunk(piece));
  stream += "data: [DONE]\n\n";
  s.script(Json::array({sse_reply({stream}), sse_reply({sse(openai_chunk("ok")), "data: [DONE]\n\n"})}));
  Channel first;
  AiChatArgs args = chat_args(s.http_url("/v1"));
  ASSERT_TRUE(ai_chat(args, first.sink(), services_with()).ok());
  std::string reply;
  for (const std::string& e : first.events) {
    // Rebuilds the whole reply from its deltas, skipping events of other kinds.
    Json event = Json::parse(e);
    if (event["kind"] == "delta") reply += event["text"].get<std::string>();
  }
  // 400 × 8,000 = 3,200,000 bytes: a long reply reaches the channel uncut, because the limit
  // tested below applies to history.
  ASSERT_EQ(reply.size(), 400u * piece.size());

  // The next turn: a long system prompt and a long new question go whole;
  // the earlier reply is cut at a character boundary with its note.
  const std::string system(100000, 's');
  std::string question;
  for (int i = 0; i < 20000; ++i) question += "\xE9\x97\xAE";  // 问, 60,000 bytes
  std::string wide;
  // These 33,000 bytes stand in front of the reply and must reach past the limit, or the cut would
  // fall among one-byte letters and test nothing.
  for (int i = 0; i < 11000; ++i) wide += "\xE4\xB8\xAD";  // 中: the cut falls inside one
  args.messages = {ChatMsg{"system", system, std::nullopt, std::nullopt},
                   ChatMsg{"user", "hi", std::nullopt, std::nullopt},
                   ChatMsg{"assistant", wide + reply, std::nullopt, std::nullopt},
                   ChatMsg{"user", question, std::nullopt, std::nullopt}};
  Channel second;
  ASSERT_TRUE(ai_chat(args, second.sink(), services_with()).ok());
  Json requests = s.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string& body = requests[1]["body"].get_ref<const std::string&>();
  // The system prompt and the question count in full; twice the limit leaves room for the
  // shortened reply, its note and the JSON around them.
  EXPECT_LT(body.size(), system.size() + question.size() + 2 * kEarlierMessageBytes);
  Json sent = Json::parse(body)["messages"];
  // The long message is shortened in place and none is dropped, so the indexes below match
  // args.messages.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0]["content"], system);
  EXPECT_EQ(sent[3]["content"], question);
  const std::string cut = sent[2]["content"].get<std::string>();
  // The kept part is the longest run of whole characters within the limit:
  // the limit falls inside a character of `wide`, which is cut before it.
  ASSERT_NE(kEarlierMessageBytes % 3, 0u) << "the case needs a limit inside a character";
  // The note begins after a blank line with a bracket. The kept text has neither, so this position
  // is also its length in bytes.
  const std::size_t kept = cut.find("\n\n[");
  ASSERT_NE(kept, std::string::npos);
  EXPECT_LE(kept, kEarlierMessageBytes);
  // At most two bytes may be lost, since a larger gap would mean that a whole character was given
  // up.
  EXPECT_LT(kEarlierMessageBytes - kept, 3u);
  EXPECT_EQ(kept % 3, 0u);
  EXPECT_EQ(cut.substr(0, kept), wide.substr(0, kept));
  // The note states the full size before the cut, here 33,000 + 3,200,000 = 3233000.
  EXPECT_NE(cut.find(std::to_string(wide.size() + reply.size())), std::string::npos) << cut.substr(cut.size() - 200);
}
