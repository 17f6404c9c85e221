// Every analysis ends: the work budget stops trees whose diagram explodes
// or whose operations keep being recomputed, a cancel flag stops the BDD,
// Markov and Monte Carlo roads, and the memory budget shared by all running
// analyses refuses the one that would pass it. Small budgets keep each case
// quick; the time to answer at the default budgets is measured in bench/.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/process.hpp"
#include "markov_test_support.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using testing::ev;
using testing::gate;
using testing::make_tree;
using testing::numbered;
using testing::rated;

// An and of random three-event clauses (a random 3-CNF without negations):
// its diagram grows exponentially in any variable order.
Tree random_3cnf(int events, int clauses, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Gate> gates{gate("T", GateKind::And, {})};
  std::vector<BasicEvent> list;
  for (int i = 0; i < events; ++i) list.push_back(ev(numbered("e", i), 0.01 + 0.002 * (i % 50)));
  for (int c = 0; c < clauses; ++c) {
    std::vector<std::string> inputs;
    while (inputs.size() < 3) {
      const std::string id = numbered("e", static_cast<int>(rng() % events));
      if (std::find(inputs.begin(), inputs.end(), id) == inputs.end()) inputs.push_back(id);
    }
    gates.push_back(gate(numbered("c", c), GateKind::Or, inputs));
    gates[0].inputs.push_back(numbered("c", c));
  }
  return make_tree("T", gates, list);
}

// An or of k-of-n vote gates over one shared pool of events, each gate
// listing n of the pool in its own order: the operation cache keeps losing
// entries, so the same nodes are made again and again while the node count
// grows slowly.
Tree shared_votes(int gates_count, int k, int n, int pool, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Gate> gates{gate("T", GateKind::Or, {})};
  std::vector<BasicEvent> list;
  for (int i = 0; i < pool; ++i) list.push_back(ev(numbered("e", i), 0.05));
  for (int g = 0; g < gates_count; ++g) {
    std::vector<std::string> inputs;
    for (int i = 0; i < pool; ++i) inputs.push_back(numbered("e", i));
    std::shuffle(inputs.begin(), inputs.end(), rng);
    inputs.resize(static_cast<std::size_t>(n));
    gates.push_back(gate(numbered("V", g), GateKind::Vote, inputs, static_cast<std::uint32_t>(k)));
    gates[0].inputs.push_back(numbered("V", g));
  }
  return make_tree("T", gates, list);
}

// An and of `count` 2-of-5 gates over events of their own: 10^count cut sets.
Tree and_of_votes(int count) {
  std::vector<Gate> gates{gate("T", GateKind::And, {})};
  std::vector<BasicEvent> events;
  for (int g = 0; g < count; ++g) {
    gates[0].inputs.push_back(numbered("G", g));
    gates.push_back(gate(numbered("G", g), GateKind::Vote, {}, 2));
    for (int i = 0; i < 5; ++i) {
      events.push_back(ev(numbered("x", g * 5 + i), 0.1));
      gates.back().inputs.push_back(numbered("x", g * 5 + i));
    }
  }
  return make_tree("T", gates, events);
}

// The failure's text, after its code when it carries one: a cancel is told
// from the other failures by its code, never by its text.
std::string failure_text(const auto& result) {
  if (result.has_failure()) {
    const EngineFailure& failure = result.failure();
    return failure.code == FailureCode::none ? failure.message
                                             : failure_code_name(failure.code) + std::string(": ") + failure.message;
  }
  return result.has_value() ? "(an answer)" : "(validation errors)";
}

constexpr const char* kCancelled = "cancelled: 计算已取消";
constexpr const char* kOutOfMemory = "out_of_memory: 内存不足，无法完成分析";

// The memory budget of the process for one test, restored afterwards.
struct MemoryBudgetForTest {
  explicit MemoryBudgetForTest(std::uint64_t bytes) { analysis_memory::set_budget(bytes); }
  ~MemoryBudgetForTest() { analysis_memory::set_budget(0); }
};

TEST(AnalysisLimits, ExplosiveTreesEndWithTheWorkBudgetError) {
  EngineSettings settings;
  settings.max_bdd_steps = 300000;
  const std::string expected = "work_budget: BDD 运算步数超过上限（300000），树的规模过大，无法精确求解";
  const Tree trees[] = {random_3cnf(60, 258, 1), random_3cnf(200, 860, 2), shared_votes(20, 40, 80, 160, 3)};
  for (const Tree& tree : trees) {
    EXPECT_EQ(failure_text(analyze_tree_engine(tree, settings)), expected) << tree.events.size();
    EXPECT_EQ(failure_text(analyze_process_engine(tree, settings)), expected) << tree.events.size();
    Tree timed = tree;
    for (BasicEvent& e : timed.events) e.rate = 1e-3;
    timed.task_time = 10.0;
    EXPECT_EQ(failure_text(analyze_curve_engine(timed, 4, settings)), expected) << tree.events.size();
  }
  // The same trees within a generous budget of nodes: the steps still stop
  // them (a node budget alone would let them run far longer).
  settings.max_bdd_nodes = std::uint64_t{1} << 40;
  EXPECT_EQ(failure_text(analyze_tree_engine(trees[0], settings)), expected);
}

TEST(AnalysisLimits, OrdinaryTreesPassWellWithinTheDefaultWorkBudget) {
  // A tree whose answer is large but quick (thousands of cut sets) is not
  // stopped by a budget a hundred times below the default.
  EngineSettings settings;
  settings.max_bdd_steps = EngineSettings::kDefaultBddSteps / 100;
  const auto analysed = analyze_tree_engine(and_of_votes(4), settings);
  ASSERT_TRUE(analysed.has_value()) << failure_text(analysed);
  EXPECT_EQ(analysed.value().min_cut_sets.size(), 10000u);  // 10 sets per gate
}

// A flag already set stops every road at its first poll; a flag set while
// the analysis runs stops it too. Each road is reached by its own tree.
TEST(AnalysisLimits, CancelStopsEveryRoad) {
  CancelFlag set{true};
  EngineSettings settings;
  settings.cancel = &set;
  Tree monte_carlo = random_3cnf(30, 60, 5);
  monte_carlo.solve_method = SolveMethod::MonteCarlo;
  monte_carlo.task_time = 1.0;
  monte_carlo.mc_trials = 4000000;
  const Tree markov = make_tree("T", {gate("T", GateKind::Pand, {"a", "b", "c"})},
                                {rated("a", 1.0), rated("b", 2.0), rated("c", 3.0)}, {}, 1.0);
  const Tree explosive = random_3cnf(60, 258, 1);
  for (const Tree* tree : std::initializer_list<const Tree*>{&monte_carlo, &markov, &explosive}) {
    EXPECT_EQ(failure_text(analyze_tree_engine(*tree, settings)), kCancelled);
    EXPECT_EQ(failure_text(analyze_process_engine(*tree, settings)), tree == &monte_carlo ? "(an answer)" : kCancelled);
  }
  Tree curve = explosive;
  for (BasicEvent& e : curve.events) e.rate = 1e-3;
  curve.task_time = 10.0;
  EXPECT_EQ(failure_text(analyze_curve_engine(curve, 4, settings)), kCancelled);
  EXPECT_EQ(failure_text(analyze_curve_engine(monte_carlo, 4, settings)), kCancelled);

  // The same flag cleared: the Markov tree answers (the flag is only read).
  set = false;
  EXPECT_TRUE(analyze_tree_engine(markov, settings).has_value());

  // Set from another thread while the explosive tree is being built.
  CancelFlag later{false};
  std::atomic<bool> ended{false};
  settings.cancel = &later;
  std::thread canceller([&] {
    while (!ended && analysis_memory::in_use() < (std::uint64_t{8} << 20)) std::this_thread::yield();
    later = true;
  });
  EXPECT_EQ(failure_text(analyze_tree_engine(explosive, settings)), kCancelled);
  ended = true;
  canceller.join();
}

// What a command answers: a cancel as {code, message}, a failure without a
// code as its bare text (the form callers show as it is).
TEST(AnalysisLimits, RejectionCarriesTheCancelCode) {
  CancelFlag set{true};
  EngineSettings settings;
  settings.cancel = &set;
  const auto cancelled = analyze_tree_engine(random_3cnf(60, 258, 1), settings);
  ASSERT_TRUE(cancelled.has_failure());
  EXPECT_EQ(write_engine_rejection(cancelled.failure()), R"({"code":"cancelled","message":"计算已取消"})");
  settings.cancel = nullptr;
  settings.max_bdd_steps = 300000;
  const auto budget = analyze_tree_engine(random_3cnf(60, 258, 1), settings);
  ASSERT_TRUE(budget.has_failure());
  EXPECT_EQ(write_engine_rejection(budget.failure()),
            R"({"code":"work_budget","message":"BDD 运算步数超过上限（300000），树的规模过大，无法精确求解"})");
}

TEST(AnalysisLimits, MemoryBudgetRefusesTheAnalysisThatWouldPassIt) {
  const Tree explosive = random_3cnf(60, 258, 1);
  {
    const MemoryBudgetForTest budget(std::uint64_t{24} << 20);
    analysis_memory::reset_peak();
    EXPECT_EQ(failure_text(analyze_tree_engine(explosive)), kOutOfMemory);
    EXPECT_LE(analysis_memory::peak(), std::uint64_t{24} << 20);
  }
  EXPECT_EQ(analysis_memory::in_use(), 0u);  // every table given back

  // The budget is shared: a tree that fits alone fails while other
  // analyses hold most of it (here a charge standing in for them).
  const Tree medium = and_of_votes(4);
  const MemoryBudgetForTest budget(std::uint64_t{64} << 20);
  analysis_memory::reset_peak();
  ASSERT_TRUE(analyze_tree_engine(medium).has_value());
  const std::uint64_t alone = analysis_memory::peak();
  ASSERT_GT(alone, 0u);
  const std::uint64_t held = (std::uint64_t{64} << 20) - alone / 2;
  analysis_memory::charge(held);
  EXPECT_EQ(failure_text(analyze_tree_engine(medium)), kOutOfMemory);
  analysis_memory::refund(held);
  EXPECT_TRUE(analyze_tree_engine(medium).has_value());
}

TEST(AnalysisLimits, ParallelAnalysesShareOneMemoryBudget) {
  const std::uint64_t bytes = std::uint64_t{48} << 20;
  const MemoryBudgetForTest budget(bytes);
  analysis_memory::reset_peak();
  const Tree trees[] = {random_3cnf(60, 258, 11), random_3cnf(60, 258, 12), random_3cnf(60, 258, 13)};
  std::string answers[3];
  {
    std::vector<std::thread> running;
    for (int i = 0; i < 3; ++i)
      running.emplace_back([&, i] { answers[i] = failure_text(analyze_tree_engine(trees[i])); });
    for (std::thread& t : running) t.join();
  }
  int out_of_memory = 0;
  for (const std::string& a : answers) {
    EXPECT_TRUE(a == kOutOfMemory || a == "(an answer)" || a.starts_with("BDD ")) << a;
    out_of_memory += a == kOutOfMemory ? 1 : 0;
  }
  EXPECT_GE(out_of_memory, 1);
  EXPECT_LE(analysis_memory::peak(), bytes);
  EXPECT_EQ(analysis_memory::in_use(), 0u);
}

}  // namespace
}  // namespace kolve
