// Time from calling ai_chat to its first delta event, over loopback HTTP and
// HTTPS against the scripted test server (connection set-up, request, first
// chunk, decoding and event writing).
#include <benchmark/benchmark.h>

#include <chrono>

#include "kolve/ai/commands.hpp"
#include "test_server.hpp"

using namespace kolve::ai;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the smallest request the benchmark needs: one user message, with a placeholder key and
// model name for the scripted server.
AiChatArgs chat_args(std::string base_url) {
  AiChatArgs args;
  args.doc_id = std::string("bench");
  args.provider = std::string("openai");
  args.model = std::string("m");
  args.base_url = std::move(base_url);
  args.messages.push_back(ChatMsg{"user", "hi", std::nullopt, std::nullopt});
  args.key.emplace("k");
  return args;
}

// Measures one complete chat per iteration but reports only the time up to the first event. The
// arguments are built once, and tls only decides which base URL they carry.
void first_delta(benchmark::State& state, bool tls) {
  auto& servers = kolve::testing::TestServers::shared();
  AiServices services;
  services.env = kolve::testing::empty_environment();
  services.ca_file = servers.ca_file;
  Json chunk = {{"choices", Json::array({{{"delta", {{"content", "first"}}}}})}};
  // The scripted reply is one content chunk followed by the end mark, so the stream finishes right
  // after the event being timed.
  Json reply = {{"chunks", Json::array({{{"data", kolve::testing::sse(chunk)}}, {{"data", "data: [DONE]\n\n"}}})}};
  AiChatArgs args = chat_args(tls ? servers.https_url("/v1") : servers.http_url("/v1"));
  for (auto _ : state) {
    // The server is reset and given its reply again before the clock starts, so this preparation
    // is not part of the result.
    servers.reset();
    servers.script(Json::array({reply}));
    // A default time point serves as the mark for "no event yet", both in the sink and in the
    // check after the call.
    Clock::time_point start = Clock::now(), first{};
    // Only the first call records the time. Returning true lets the chat run on to its normal end,
    // so result can be checked.
    ChannelSink sink = [&](const std::string&) {
      if (first == Clock::time_point{}) first = Clock::now();
      return true;
    };
    CommandResult result = ai_chat(args, sink, services);
    if (!result.ok() || first == Clock::time_point{}) {
      // SkipWithError does not leave the loop by itself, so the break is needed.
      state.SkipWithError("no delta");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
  }
}

void BM_FirstDeltaHttp(benchmark::State& state) { first_delta(state, false); }
void BM_FirstDeltaHttps(benchmark::State& state) { first_delta(state, true); }
// Manual time makes the benchmark use the value from SetIterationTime instead of the whole loop
// body. The iteration count is fixed, so the library does not search for one.
BENCHMARK(BM_FirstDeltaHttp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_FirstDeltaHttps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
