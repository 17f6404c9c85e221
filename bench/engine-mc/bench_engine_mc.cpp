// Monte Carlo timings with the default 200000 trials: a generated static tree
// of 100 events (multi-word walker), the reference tree das9208 (103 events),
// mcs.dft (Markov model's words, spare gates) and a dynamic tree past the
// 4096-state limit, the one the automatic method hands to Monte Carlo.
// Counters: trials per second and the estimate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "galileo_reader.hpp"
#include "kolve/analyze.hpp"
#include "kolve/curve.hpp"
#include "kolve/montecarlo.hpp"
#include "mef_reader.hpp"

namespace {

using namespace kolve;

std::string numbered(const char* prefix, int i) {
  std::string id(prefix);
  id += std::to_string(i);
  return id;
}

// 25 groups of four events (rate 1e-3, T = 10, so q is about 0.01 each):
// groups alternate between an and of two or-pairs and a 2-of-4 vote; the top
// is an or over the groups.
Tree static_100() {
  Tree tree;
  tree.top = "T";
  Gate top{"T", GateType::of(GateKind::Or), {}};
  int e = 0;
  for (int g = 0; g < 25; ++g) {
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
      ids.push_back(numbered("e", e++));
      tree.events.push_back(BasicEvent{ids.back(), std::nullopt, 1e-3 * (1.0 + 0.01 * (e % 7)), std::nullopt});
    }
    const std::string id = numbered("G", g);
    top.inputs.push_back(id);
    if (g % 2 == 0) {
      tree.gates.push_back(Gate{id, GateType::of(GateKind::And), {id + "a", id + "b"}});
      tree.gates.push_back(Gate{id + "a", GateType::of(GateKind::Or), {ids[0], ids[1]}});
      tree.gates.push_back(Gate{id + "b", GateType::of(GateKind::Or), {ids[2], ids[3]}});
    } else {
      tree.gates.push_back(Gate{id, GateType::of(GateKind::Vote, 2), ids});
    }
  }
  tree.gates.insert(tree.gates.begin(), top);
  tree.task_time = 10.0;
  return tree;
}

Tree das9208() {
  Tree tree = testing::read_mef_file(std::string(KOLVE_FIXTURES_DIR) + "/aralia/das9208.xml");
  tree.task_time = 1.0;
  return tree;
}

Tree mcs() {
  auto read = testing::read_galileo_file(std::string(KOLVE_FIXTURES_DIR) + "/dft/mcs.dft");
  if (!std::holds_alternative<Tree>(read)) {
    std::fprintf(stderr, "%s\n", std::get<std::string>(read).c_str());
    std::abort();
  }
  Tree tree = std::get<Tree>(std::move(read));
  tree.task_time = 1.0;
  return tree;
}

// An and over thirteen events of rate 1 with an fdep: more than 4096 states.
Tree large_dynamic() {
  Tree tree;
  tree.top = "T";
  Gate top{"T", GateType::of(GateKind::And), {}};
  for (int i = 0; i < 13; ++i) {
    top.inputs.push_back(numbered("e", i));
    tree.events.push_back(BasicEvent{top.inputs.back(), std::nullopt, 1.0, std::nullopt});
  }
  tree.gates.push_back(top);
  tree.gates.push_back(Gate{"F", GateType::of(GateKind::Fdep), {"e0", "e1"}});
  tree.task_time = 2.0;
  return tree;
}

const Tree& tree_for(int which) {
  static const Tree trees[] = {static_100(), das9208(), mcs(), large_dynamic()};
  return trees[which];
}

void BM_TopProbability(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  MonteCarloEstimate last;
  for (auto _ : state) {
    auto r = monte_carlo_top_probability(tree, kDefaultMonteCarloTrials, kMonteCarloSeed);
    if (!r.has_value()) {
      state.SkipWithError("refused");
      return;
    }
    last = r.value();
    benchmark::DoNotOptimize(last);
  }
  state.counters["trials_per_s"] =
      benchmark::Counter(static_cast<double>(kDefaultMonteCarloTrials), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["p"] = benchmark::Counter(last.p);
}

void BM_Curve61(benchmark::State& state) {
  const Tree& tree = tree_for(static_cast<int>(state.range(0)));
  const std::vector<double> times = time_grid(*tree.task_time, 60);
  for (auto _ : state) {
    auto r = monte_carlo_curve(tree, kDefaultMonteCarloTrials, kMonteCarloSeed, times);
    if (!r.has_value()) {
      state.SkipWithError("refused");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

// 0: static, 100 events; 1: das9208; 2: mcs.dft; 3: past 4096 states.
BENCHMARK(BM_TopProbability)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Curve61)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
