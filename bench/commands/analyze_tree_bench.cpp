// Overhead of the analyze_tree command path over the engine itself.
//
//   engine driver:  read_tree, analyze_tree_engine, write_tree_analysis
//   command body:   decode_analysis_call + run_analysis_call (256 MiB thread)
//   dispatcher:     the request text parsed as the bridge parses it, then
//                   invoke_handler, the worker, the blocking job, the analysis
//                   thread and the reply message in the page's queue
#include <benchmark/benchmark.h>
#include <kolve/analyze.hpp>

#include <chrono>
#include <thread>

#include "commands/analysis_commands.hpp"
#include "commands/analysis_thread.hpp"
#include "commands/testing/aralia_tree.hpp"
#include "lib.hpp"
#include "platform/outbound_queue.hpp"

namespace {

using nlohmann::json;

// das9201: 14,217 cut sets and 18,051 path sets of some 83 events each (a packed reply of about 5 MB)
const char* const kTrees[] = {"chinese", "baobab2", "isp9603", "das9201"};

const json& tree_json(int index) {
  static json trees[4];
  json& t = trees[index];
  if (t.is_null()) {
    auto read = kolve::commands::testing::read_aralia_tree(
        kolve::commands::testing::aralia_fixture(KOLVE_FIXTURES_DIR, kTrees[index]));
    if (!read) throw std::runtime_error("fixture not readable");
    t = *read;
  }
  return t;
}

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

void EngineDriver(benchmark::State& state) {
  const json& tree = tree_json(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto read = kolve::read_tree(tree);
    auto result = kolve::analyze_tree_engine(std::get<kolve::Tree>(read));
    std::string text = kolve::write_tree_analysis(result.value());
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetLabel(std::string(kTrees[state.range(0)]) + ", reply " + std::to_string(bytes) + " bytes");
}

void CommandBody(benchmark::State& state) {
  const json args = json{{"tree", tree_json(static_cast<int>(state.range(0)))}};
  for (auto _ : state) {
    kolve::CommandResult reply = kolve::commands::analyze_tree_command(args);
    if (!reply.ok()) state.SkipWithError("analysis failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetLabel(kTrees[state.range(0)]);
}

// The engine driver moved onto a thread of its own with the given stack
// (MiB): what the thread itself adds.
void EngineOnThread(benchmark::State& state) {
  auto read = kolve::read_tree(tree_json(static_cast<int>(state.range(0))));
  const kolve::Tree tree = std::get<kolve::Tree>(read);
  const std::size_t stack = static_cast<std::size_t>(state.range(1)) << 20;
  for (auto _ : state) {
    auto ran = kolve::commands::run_analysis_thread(
        "analyze", [&tree] { return kolve::write_tree_analysis(kolve::analyze_tree_engine(tree).value()); }, stack);
    benchmark::DoNotOptimize(ran);
  }
  state.SetLabel(std::string(kTrees[state.range(0)]) + ", stack " + std::to_string(state.range(1)) + " MiB");
}
BENCHMARK(EngineOnThread)->ArgsProduct({{1, 2}, {8, 256}})->Unit(benchmark::kMillisecond)->UseRealTime();

// One call through the dispatcher, answered into a queue of its own, until its answer is there.
void dispatch_each(benchmark::State& state, const std::string& request) {
  static HeadlessApp app;
  for (auto _ : state) {
    auto queue = std::make_shared<kolve::platform::OutboundQueue>([] {});
    {
      kolve::platform::Invocation call{"analyze_tree", json::parse(request),
                                       kolve::platform::Resolver("analyze_tree", 1, queue, {})};
      kolve::host::invoke_handler(app, call);
    }
    std::string batch;
    while ((batch = queue->take_batch()).empty()) std::this_thread::sleep_for(std::chrono::microseconds(20));
    benchmark::DoNotOptimize(batch);
  }
  state.SetLabel(kTrees[state.range(0)]);
}

void Dispatcher(benchmark::State& state) {
  dispatch_each(state, json{{"tree", tree_json(static_cast<int>(state.range(0)))}}.dump());
}

// The same road for the page's own call: the sets packed, as the analysis client asks for them.
void PackedCommandBody(benchmark::State& state) {
  const json args = json{{"tree", tree_json(static_cast<int>(state.range(0)))}, {"packedSets", true}};
  size_t bytes = 0;
  for (auto _ : state) {
    kolve::CommandResult reply = kolve::commands::analyze_tree_command(args);
    if (!reply.ok()) state.SkipWithError("analysis failed");
    bytes = reply.ok() ? reply.value().text().size() : 0;
    benchmark::DoNotOptimize(reply);
  }
  state.SetLabel(std::string(kTrees[state.range(0)]) + ", reply " + std::to_string(bytes) + " bytes");
}

void PackedDispatcher(benchmark::State& state) {
  dispatch_each(state, json{{"tree", tree_json(static_cast<int>(state.range(0)))}, {"packedSets", true}}.dump());
}

BENCHMARK(EngineDriver)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommandBody)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackedCommandBody)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dispatcher)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackedDispatcher)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reply's own cost on the dispatcher road: the check that the text is
// JSON and the message that carries it to the page.
void ReplyMessage(benchmark::State& state) {
  auto read = kolve::read_tree(tree_json(static_cast<int>(state.range(0))));
  const std::string text = kolve::write_tree_analysis(kolve::analyze_tree_engine(std::get<kolve::Tree>(read)).value());
  for (auto _ : state) {
    bool ok = json::accept(text);
    std::string message = kolve::platform::reply_message(1, ok, text);
    benchmark::DoNotOptimize(message);
  }
  state.SetLabel(kTrees[state.range(0)]);
}
BENCHMARK(ReplyMessage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of the analysis thread alone: start a 256 MiB thread and join it.
void AnalysisThreadStartJoin(benchmark::State& state) {
  for (auto _ : state) {
    auto ran = kolve::commands::run_analysis_thread("analyze", [] { return 1; });
    benchmark::DoNotOptimize(ran);
  }
}
BENCHMARK(AnalysisThreadStartJoin)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
