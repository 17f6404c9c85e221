// Throughput of the response stream processing (UTF-8 decoding, line cutting,
// chunk parsing, event writing) on a large recorded OpenAI-compatible stream.
#include <benchmark/benchmark.h>

#include "kolve/ai/dashscope.hpp"
#include "kolve/ai/openai.hpp"
#include "kolve/ai/stream.hpp"

using namespace kolve::ai;

namespace {

// About 16 MiB of a typical reply: short deltas of mixed Chinese and ASCII
// text, each its own "data:" line, with reasoning and a tool call in between.
std::string recorded_stream(size_t target) {
  std::string stream;
  const char* pieces[] = {"事故树", " analysis of ", "基本事件", " q = 1 − e^(−λT) ", "最小割集", "\n\n- "};
  size_t i = 0;
  while (stream.size() < target) {
    Json chunk = {
        {"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"}, {"created", 1700000000}, {"model", "deepseek-chat"}};
    if (i % 50 == 7)
      chunk["choices"] =
          Json::array({{{"index", 0}, {"delta", {{"reasoning_content", "推理中"}}}, {"finish_reason", nullptr}}});
    else if (i % 97 == 3)
      chunk["choices"] = Json::array(
          {{{"index", 0},
            {"delta", {{"tool_calls", Json::array({{{"index", 0}, {"function", {{"arguments", "{\"id\":"}}}}})}}},
            {"finish_reason", nullptr}}});
    else
      chunk["choices"] =
          Json::array({{{"index", 0}, {"delta", {{"content", pieces[i % 6]}}}, {"finish_reason", nullptr}}});
    stream += "data: " + chunk.dump() + "\n\n";
    ++i;
  }
  stream += "data: [DONE]\n\n";
  return stream;
}

void run_stream(benchmark::State& state, const ChatProvider& provider, const std::string& stream) {
  const size_t chunk = static_cast<size_t>(state.range(0));
  size_t events = 0;
  ChannelSink sink = [&](const std::string& json) {
    events += json.size() > 0;
    return true;
  };
  for (auto _ : state) {
    StreamState s(provider);
    bool streamed = false;
    for (size_t at = 0; at < stream.size(); at += chunk)
      stream_step(s, std::string_view(stream).substr(at, chunk), streamed, sink);
    finish_stream(s, streamed, sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["events_per_pass"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

void BM_OpenAiStream(benchmark::State& state) {
  static const std::string stream = recorded_stream(16 << 20);
  run_stream(state, openai_provider(), stream);
}
BENCHMARK(BM_OpenAiStream)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

// One long line (1 MiB of text in one "data:" line) arriving in small chunks,
// as a slow or hostile server may send it: the line is searched for its end
// once in all, not once per chunk.
void BM_LongLineSmallChunks(benchmark::State& state) {
  static const std::string stream =
      "data: " + Json{{"choices", Json::array({{{"delta", {{"content", std::string(1 << 20, 'x')}}}}})}}.dump() + "\n";
  run_stream(state, openai_provider(), stream);
}
BENCHMARK(BM_LongLineSmallChunks)->Arg(16)->Arg(1 << 10)->Unit(benchmark::kMillisecond);

void BM_Utf8Decoder(benchmark::State& state) {
  static const std::string stream = recorded_stream(16 << 20);
  const size_t chunk = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    Utf8StreamDecoder decoder;
    std::string out;
    out.reserve(stream.size());
    for (size_t at = 0; at < stream.size(); at += chunk)
      decoder.push_chunk(std::string_view(stream).substr(at, chunk), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Utf8Decoder)->Arg(1 << 10)->Arg(16 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
