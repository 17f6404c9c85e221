// Markov road timings: the 61-point curve (analyze_curve_engine) and the
// measures the dynamic tree analysis uses, on mcs.dft and on a generated tree
// of exactly 4096 states. Counters: states, transitions, uniformization steps
// and time per curve point.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "galileo_reader.hpp"
#include "kolve/analyze.hpp"
#include "kolve/markov.hpp"

namespace {

using namespace kolve;

// The reader answers with either a Tree or an error text. The text is printed before aborting,
// since no benchmark on this tree can go on without the fixture.
Tree mcs_tree() {
  auto read = testing::read_galileo_file(std::string(KOLVE_FIXTURES_DIR) + "/dft/mcs.dft");
  if (!std::holds_alternative<Tree>(read)) {
    std::fprintf(stderr, "%s\n", std::get<std::string>(read).c_str());
    std::abort();
  }
  Tree tree = std::get<Tree>(std::move(read));
  // Replaces whatever mission time the file gives, so the timings depend on this value alone.
  tree.task_time = 1.0;
  return tree;
}

// AND over twelve events plus an fdep whose trigger never fails: every subset
// of the twelve is a state, 4096 in all.
Tree generated_tree() {
  Tree tree;
  // Must equal the id of the And gate below, which is how the tree finds its root.
  tree.top = std::string(1, 'T');
  Gate top{"T", GateType::of(GateKind::And), {}};
  for (int i = 0; i < 12; ++i) {
    std::string id("e");
    id += std::to_string(i);
    top.inputs.push_back(id);
    // The failure rates run from 1.0 for e0 to 1.55 for e11, all different, so no two events are
    // interchangeable. They sum to 15.3, the rate of leaving the state where all twelve still
    // work.
    tree.events.push_back(BasicEvent{id, std::nullopt, 1.0 + 0.05 * i, std::nullopt});
  }
  tree.events.push_back(BasicEvent{"never", std::nullopt, 0.0, std::nullopt});
  tree.gates.push_back(top);
  // The trigger comes first, then its dependent event. With a rate of 0.0 the trigger adds no
  // state, yet the tree holds a dynamic gate.
  tree.gates.push_back(Gate{"F", GateType::of(GateKind::Fdep), {"never", "e0"}});
  tree.task_time = 1.0;
  return tree;
}

// Same states and rates over a longer mission: total rate times time goes from 15.3 to 306, and
// the uniformization steps grow with that product.
Tree long_mission_tree() {
  Tree tree = generated_tree();
  tree.task_time = 20.0;
  return tree;
}

// 0: mcs.dft at T = 1; 1: the generated tree at T = 1; 2: the same at T = 20.
const Tree& tree_for(int which) {
  // The first call builds all three trees, whichever is asked for, so a missing fixture also stops
  // runs on the generated ones. Callers fetch their tree before the timed loop, which keeps this
  // cost out.
  static const Tree mcs = mcs_tree();
  static const Tree generated = generated_tree();
  static const Tree long_mission = long_mission_tree();
  return which == 0 ? mcs : which == 1 ? generated : long_mission;
}

// Solves the curve once more, outside the timed loop, just to collect the chain's sizes.
void set_chain_counters(benchmark::State& state, const Tree& tree, const std::vector<double>& times) {
  CtmcCurveStats stats;
  auto r = ctmc_curve(tree, compile_tree(tree), times, &stats);
  if (!r.has_value()) state.SkipWithError("curve failed");
  state.counters["states"] = static_cast<double>(stats.states);
  state.counters["transitions"] = static_cast<double>(stats.transitions);
  state.counters["steps"] = static_cast<double>(stats.steps);
}

void BM_AnalyzeCurve61(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // 60 is the number of intervals; both ends count, giving 61 points.
    auto points = analyze_curve_engine(tree, 60);
    if (!points.has_value()) state.SkipWithError("analyze_curve_engine failed");
    benchmark::DoNotOptimize(points);
  }
  std::vector<double> times;
  // The same grid as the timed call, T*i/60: at T = 20, i = 3 gives 1.0. Every tree here sets
  // task_time, so the dereference holds.
  for (int i = 0; i <= 60; ++i) times.push_back((i * *tree.task_time) / 60.0);
  set_chain_counters(state, tree, times);
  // The rate flag gives points per second over all iterations and kInvert turns it into seconds
  // per point: 122 ms per curve reads as 2 ms.
  state.counters["time_per_point"] =
      benchmark::Counter(61.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyzeCurve61)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree")->Unit(benchmark::kMillisecond);

void BM_Explore(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  // Built once before the loop, so only the state exploration is timed.
  const MarkovModel model = markov_model(tree, compile_tree(tree));
  for (auto _ : state) {
    auto space = explore_states(model, *tree.task_time, true);
    benchmark::DoNotOptimize(space);
  }
}
BENCHMARK(BM_Explore)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree")->Unit(benchmark::kMillisecond);

void BM_TopProbability(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  // Here compile_tree runs inside the loop and is part of the measured time.
  for (auto _ : state) benchmark::DoNotOptimize(ctmc_top_probability(tree, compile_tree(tree)));
}
BENCHMARK(BM_TopProbability)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree")->Unit(benchmark::kMillisecond);

void BM_NodeProbabilities(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ctmc_node_probabilities(tree, compile_tree(tree)));
}
BENCHMARK(BM_NodeProbabilities)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree")->Unit(benchmark::kMillisecond);

// Trees 1 and 2 differ only in mission time, so comparing their timings shows whether it affects
// the cost.
void BM_Mttf(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ctmc_mttf(tree, compile_tree(tree)));
}
BENCHMARK(BM_Mttf)->Arg(0)->Arg(1)->Arg(2)->ArgName("tree")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
