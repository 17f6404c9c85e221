// The AI commands reached through the host's dispatcher and the bridge, as
// the web UI reaches them (without the window: the channel messages and the
// answers are read from the page's outbound queue), against the loopback
// test server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib.hpp"
#include "platform/outbound_queue.hpp"
#include "test_server.hpp"

namespace {

// The rejection of arguments that do not fit the command.
nlohmann::json invalid_arguments(const std::string& message) {
  return nlohmann::json{{"code", "invalid_arguments"}, {"message", message}};
}

using kolve::testing::sse;
using kolve::testing::TestServers;
using nlohmann::json;

// An App without windows or shared state: events passed to emit are dropped, and window and
// state_of return null. What a command produces can therefore be seen only on the queue that Call
// hands to its Resolver.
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

// One instance serves all tests and is built on first use. It lives until the program exits, so a
// command still running after its test has ended does not lose the App it was given.
kolve::platform::App& app() {
  static HeadlessApp instance;
  return instance;
}

// Everything one call put on its page's queue: channel messages and the answer.
struct Call {
  // Held by shared_ptr because the Resolver gets it too. The callback passed to the queue does
  // nothing, since wait() polls instead of being told about new messages.
  std::shared_ptr<kolve::platform::OutboundQueue> queue = std::make_shared<kolve::platform::OutboundQueue>([] {});
  std::vector<json> channel;   // values sent on the channel, in order
  std::optional<json> answer;  // {"k": "ok"|"err", "v": ...}
  bool taken = false;

  // Hands the command to the host's dispatcher with a Resolver that writes to this call's own
  // queue. The result of invoke_handler is kept in taken, which tells a command nobody handles
  // from one that merely gave no answer. It has to run before wait(), which would otherwise poll
  // an empty queue until its limit.
  void start(const std::string& command, json args, uint64_t id = 1) {
    kolve::platform::Invocation invocation{command, std::move(args), kolve::platform::Resolver(command, id, queue, {})};
    taken = kolve::host::invoke_handler(app(), invocation);
  }
  // Drains the queue until the answer arrives; calls on_channel for each message.
  void wait(const std::function<void(const json&)>& on_channel = {}) {
    // Empty polls sleep 1 ms each, so a missing answer ends the loop after about a minute instead
    // of hanging the test run. The answer is then still unset, which is why callers assert it
    // before reading it.
    for (int i = 0; i < 60000 && !answer; ++i) {
      std::string batch = queue->take_batch();
      if (batch.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      for (const json& m : json::parse(batch)) {
        // The loop stops after the batch that holds the answer, so this checks the order within
        // that batch. The assertion leaves only wait(), not the test that called it.
        ASSERT_FALSE(answer) << "a message after the answer: " << m.dump();
        if (m["k"] == "ch") {
          channel.push_back(m["v"]);
          // Runs in the middle of draining: nothing more is taken from the queue until the
          // callback returns, which lets a test act right after a given message.
          if (on_channel) on_channel(m["v"]);
        } else {
          answer = m;
        }
      }
    }
  }
};

// A complete, valid argument set for ai_chat; tests for bad input erase or replace single fields.
// The docId is also the id that ai_cancel refers to, and the "on" value marks the channel whose
// messages come back with "k" equal to "ch".
json chat_args(const TestServers& s, const std::string& doc) {
  return json{{"docId", doc},
              {"provider", "deepseek"},
              {"model", "deepseek-chat"},
              {"baseUrl", s.http_url("/v1")},
              {"messages", json::array({{{"role", "user"}, {"content", "hi"}}})},
              {"key", "sk-test"},
              {"thinking", false},
              {"json", false},
              {"tools", nullptr},
              {"toolChoice", nullptr},
              {"proxy", nullptr},
              {"on", json::parse(R"({"__channel__":7})")}};
}

// Builds one scripted reply. Each piece is sent as base64, so line breaks and other raw bytes
// survive inside the JSON script, and all pieces get the same delay.
json chunks(const std::vector<std::string>& pieces, double delay = 0) {
  json list = json::array();
  for (const auto& p : pieces) list.push_back({{"b64", kolve::testing::base64(p)}, {"delay", delay}});
  return json{{"chunks", list}};
}

json delta(const std::string& text) { return json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}; }

}  // namespace

TEST(AiDispatch, ChatStreamsDeltasAndToolCallsInOrderAndResolvesAfterDone) {
  auto& s = TestServers::shared();
  // The server is shared by the tests, so each one resets it first; otherwise replies or recorded
  // requests from an earlier test could leak in.
  s.reset();
  s.script(json::array({chunks(
      {sse(delta("Hel")), sse(delta("lo")),
       sse(json::parse(
           R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c1","function":{"name":"compute","arguments":"{}"}}]},"finish_reason":"tool_calls"}]})")),
       "data: [DONE]\n\n"})}));
  Call call;
  call.start("ai_chat", chat_args(s, "dispatch-doc"));
  ASSERT_TRUE(call.taken);
  call.wait();
  ASSERT_TRUE(call.answer);
  EXPECT_EQ((*call.answer)["k"], "ok") << (*call.answer)["v"];
  EXPECT_TRUE((*call.answer)["v"].is_null());
  // Three events and the end marker make four messages: the last event holds both a tool call and
  // a finish reason, which arrive separately as "tool_calls" and "done". The end marker adds none
  // of its own.
  ASSERT_EQ(call.channel.size(), 4u);
  EXPECT_EQ(call.channel[0], json::parse(R"({"kind":"delta","text":"Hel"})"));
  EXPECT_EQ(call.channel[1], json::parse(R"({"kind":"delta","text":"lo"})"));
  EXPECT_EQ(call.channel[2],
            json::parse(R"({"kind":"tool_calls","calls":[{"id":"c1","name":"compute","arguments":"{}"}]})"));
  EXPECT_EQ(call.channel[3], json::parse(R"({"kind":"done","finish_reason":"tool_calls"})"));
}

TEST(AiDispatch, CancelMidStreamStopsTheEvents) {
  auto& s = TestServers::shared();
  s.reset();
  // The delay keeps the later pieces back while the callback below cancels, so "two" should not
  // have been read by then.
  s.script(json::array({chunks({sse(delta("one")), sse(delta("two")), sse(delta("three")), "data: [DONE]\n\n"}, 0.3)}));
  Call call;
  call.start("ai_chat", chat_args(s, "dispatch-cancel"));
  call.wait([&](const json&) {
    // The cancel has its own Call, and so its own queue, which keeps its answer from being taken
    // for the chat's and ending the outer wait early.
    Call cancel;
    cancel.start("ai_cancel", json{{"docId", "dispatch-cancel"}}, 2);
    cancel.wait();
    ASSERT_TRUE(cancel.answer);
    EXPECT_EQ((*cancel.answer)["k"], "ok");
  });
  ASSERT_TRUE(call.answer);
  EXPECT_EQ((*call.answer)["k"], "ok");
  EXPECT_TRUE((*call.answer)["v"].is_null());
  // Only the delta that triggered the cancel got through, without even a "done" message. A
  // cancelled chat still resolves as ok with null, not as an error.
  ASSERT_EQ(call.channel.size(), 1u);
  EXPECT_EQ(call.channel[0]["text"], "one");
}

TEST(AiDispatch, ArgumentsAreDecodedInOrderBeforeAnythingIsSent) {
  auto& s = TestServers::shared();
  s.reset();
  json args = chat_args(s, "dispatch-args");
  // Three arguments are broken at once: messages lacks a role, and thinking and on are missing.
  // Only messages is reported, which shows that decoding stops at the first bad argument.
  args["messages"] = json::array({{{"content", "no role"}}});
  args.erase("thinking");
  args.erase("on");
  Call call;
  call.start("ai_chat", args);
  call.wait();
  ASSERT_TRUE(call.answer);
  EXPECT_EQ((*call.answer)["k"], "err");
  EXPECT_EQ((*call.answer)["v"],
            invalid_arguments("invalid args `messages` for command `ai_chat`: missing field `role`"));

  // With everything else valid, the missing channel is now the one reported.
  json no_channel = chat_args(s, "dispatch-args");
  no_channel.erase("on");
  Call second;
  second.start("ai_chat", no_channel);
  second.wait();
  ASSERT_TRUE(second.answer);
  EXPECT_EQ((*second.answer)["v"],
            invalid_arguments("invalid args `on` for command `ai_chat`: command ai_chat missing required key on"));
  // No request reached the server from either call, so arguments are decoded before any network
  // work begins.
  EXPECT_TRUE(s.requests().empty());
}

TEST(AiDispatch, ListModelsAndTestAnswerThroughTheBridge) {
  auto& s = TestServers::shared();
  s.reset();
  // The replies are used in order: the first answers the model listing, the second, a 401, answers
  // ai_test.
  s.script(
      json::array({{{"body", R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"}]})"}}, {{"status", 401}, {"body", "nope"}}}));
  Call list;
  list.start("ai_list_models",
             json{{"provider", "openai"}, {"baseUrl", s.http_url("/v1")}, {"key", "k"}, {"proxy", nullptr}});
  list.wait();
  ASSERT_TRUE(list.answer);
  // The ids b, a, b come back sorted and without the repeat.
  EXPECT_EQ((*list.answer)["v"], json::parse(R"(["a","b"])"));
  Call test;
  test.start("ai_test", json{{"provider", "openai"}, {"model", "m"}, {"baseUrl", s.http_url("/v1")}, {"key", "k"}});
  test.wait();
  ASSERT_TRUE(test.answer);
  EXPECT_EQ((*test.answer)["k"], "err");
  // A failed request rejects with plain text, unlike bad arguments, which reject with an object
  // holding a code and a message.
  EXPECT_EQ((*test.answer)["v"], "接口 401 Unauthorized：nope");
}

TEST(AiDispatch, AFastStreamWaitsForThePageInsteadOfFillingTheQueue) {
  // 24 MB of deltas as fast as the server can write them; the page takes
  // 128 KiB every 8 ms, as the window does (about 16 MB/s).
  auto& s = TestServers::shared();
  s.reset();
  const std::string line = sse(delta(std::string(1000, 'f')));
  // Must stay divisible by 8: the loop below sends 8 chunks of kLines / 8 = 3000 lines, and the
  // test expects exactly kLines deltas at the end.
  constexpr int kLines = 24000;
  json reply = {{"chunks", json::array()}};
  for (int i = 0; i < 8; ++i) reply["chunks"].push_back({{"repeat", line}, {"times", kLines / 8}});
  reply["chunks"].push_back({{"data", "data: [DONE]\n\n"}});
  s.script(json::array({reply}));
  Call call;
  call.start("ai_chat", chat_args(s, "dispatch-fast"));
  std::size_t deltas = 0;
  // Drains by hand because wait() takes batches without a size limit and would keep the queue from
  // backing up. 20000 rounds of 8 ms allow at least 160 seconds.
  for (int i = 0; i < 20000 && !call.answer; ++i) {
    std::string batch = call.queue->take_batch(128 * 1024);
    // Sleeps in every round, even after a full batch, so that the reader stays slower than the
    // server.
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    if (batch.empty()) continue;
    for (const json& m : json::parse(batch)) {
      if (m["k"] != "ch") call.answer = m;
      else if (m["v"]["kind"] == "delta") ++deltas;
    }
  }
  ASSERT_TRUE(call.answer);
  EXPECT_EQ((*call.answer)["k"], "ok");
  EXPECT_EQ(deltas, static_cast<std::size_t>(kLines));
  // Never more than the channel's room and one message waited.
  EXPECT_LE(call.queue->peak_bytes(), kolve::platform::OutboundQueue::kChannelRoom + 2 * line.size());
  // The queue must have passed 1 MiB at some point. Without this, the upper bound above would also
  // hold for a stream too slow to test it.
  EXPECT_GT(call.queue->peak_bytes(), std::size_t{1} << 20);
}
