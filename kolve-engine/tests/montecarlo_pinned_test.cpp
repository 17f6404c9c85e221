// Monte Carlo with the fixed seed is pinned draw for draw: every walker,
// on dynamic and static trees of every size, gives the very trials (which
// fail, and at what time) it gave when these figures were recorded. A change
// of how the tree is read, of the event order or of the step rule shows here
// as a changed fingerprint, even where the estimate stays within its error.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "../src/montecarlo_internal.hpp"
#include "kolve/analyze.hpp"
#include "kolve/curve.hpp"
#include "kolve/montecarlo.hpp"
#include "markov_test_support.hpp"
#include "mef_reader.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;

BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = {}) {
  return BasicEvent{std::move(id), std::nullopt, rate, dormancy};
}

// The failures and an FNV-1a hash over every trial's outcome and time bits.
struct Fingerprint {
  std::uint64_t failures = 0;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

void mix(std::uint64_t& hash, std::uint64_t word) {
  for (int b = 0; b < 8; ++b) {
    hash ^= (word >> (8 * b)) & 0xffu;
    hash *= 0x100000001b3ULL;
  }
}

Fingerprint fingerprint(const Tree& tree, WalkerChoice choice, std::uint32_t trials) {
  Fingerprint f;
  const auto refusal =
      run_trajectories(tree, *tree.task_time, trials, kMonteCarloSeed, choice, [&](const TrajectoryOutcome& o) {
        f.failures += o.failed ? 1 : 0;
        mix(f.hash, o.failed ? 1 : 0);
        if (o.failed) mix(f.hash, std::bit_cast<std::uint64_t>(o.time));
      });
  EXPECT_FALSE(refusal);
  return f;
}

std::ostream& operator<<(std::ostream& out, const Fingerprint& f) {
  return out << "{" << f.failures << "u, 0x" << std::hex << f.hash << std::dec << "ULL}";
}

// Dynamic rules of every kind with houses, prob-only events, a failed event,
// a gate trigger and a standby with dormancy.
Tree mixed_dynamic_tree() {
  return make_tree("T",
                   {gate("T", K::Or, {"P", "S", "Q"}), gate("P", K::Pand, {"a", "G"}), gate("G", K::And, {"b", "h"}),
                    gate("S", K::Spare, {"c", "d"}), gate("F", K::Fdep, {"G", "c"}), gate("Q", K::Seq, {"e", "f"}),
                    gate("V", K::Vote, {"a", "e", "f"}, 2)},
                   {ev("a", 0.4), rated("b", 0.7), rated("c", 0.2), rated("d", 0.5, 0.3), ev("z", 1.0), rated("e", 0.9),
                    rated("f", 1.1)},
                   {HouseEvent{"h", true}, HouseEvent{"off", false}}, 2.0);
}

// pand(A, B) or an and of 68 events: more events than one word holds.
Tree wide_dynamic_tree() {
  std::vector<std::string> ids;
  std::vector<BasicEvent> events{rated("A", 1.0), rated("B", 2.0)};
  for (int i = 0; i < 68; ++i) {
    ids.push_back(numbered("x", i));
    events.push_back(rated(ids.back(), 0.6 + 0.01 * i));
  }
  return make_tree("T", {gate("T", K::Or, {"P", "X"}), gate("P", K::Pand, {"A", "B"}), gate("X", K::Vote, ids, 60)},
                   events, {}, 1.0);
}

Tree aralia(const char* name) {
  Tree tree = read_mef_file(std::string(KOLVE_FIXTURES_DIR) + "/aralia/" + name + ".xml");
  tree.task_time = 1.0;
  return tree;
}

TEST(MonteCarloPinned, EveryWalkerGivesTheRecordedTrials) {
  struct Row {
    const char* name;
    Tree tree;
    WalkerChoice choice;
    Fingerprint expected;
  };
  const Row rows[] = {
      {"mixed dynamic, words", mixed_dynamic_tree(), WalkerChoice::Words, {3961u, 0xbc55712bbcc53bf5ULL}},
      {"mixed dynamic, wide", mixed_dynamic_tree(), WalkerChoice::WideDynamic, {3961u, 0xbc55712bbcc53bf5ULL}},
      {"spare6", load_dft("spare6", 1.5), WalkerChoice::Automatic, {3143u, 0x240059c923bbafdbULL}},
      {"fdep6", load_dft("fdep6", 0.2), WalkerChoice::Automatic, {3509u, 0xdf8be01ecd3218aULL}},
      {"seq4", load_dft("seq4", 1.5), WalkerChoice::Automatic, {217u, 0x93e267fbc17df50cULL}},
      {"wide dynamic", wide_dynamic_tree(), WalkerChoice::Automatic, {1122u, 0x162f3301fe787e6dULL}},
      {"chinese (static, words)", aralia("chinese"), WalkerChoice::Automatic, {7u, 0x7a87cac5bf2a3628ULL}},
      {"das9201 (static, wide)", aralia("das9201"), WalkerChoice::Automatic, {73u, 0x7b0695c30d92bcefULL}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fingerprint(row.tree, row.choice, 5000), row.expected);
  }
}

// The estimates and the curve the entries return, to the last bit.
TEST(MonteCarloPinned, EntriesGiveTheRecordedNumbers) {
  Tree tree = mixed_dynamic_tree();
  tree.mc_trials = 4000;
  tree.solve_method = SolveMethod::MonteCarlo;
  const auto analysis = analyze_tree_engine(tree);
  ASSERT_TRUE(analysis.has_value());
  ASSERT_TRUE(analysis.value().quantitative);
  const Quantitative& q = *analysis.value().quantitative;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(q.top_probability), 4605270640758198632ULL) << q.top_probability;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*q.top_probability_std_error), 4574103994883350129ULL)
      << *q.top_probability_std_error;
  const auto curve = analyze_curve_engine(tree, 8);
  ASSERT_TRUE(curve.has_value());
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const CurvePoint& p : curve.value()) {
    mix(hash, std::bit_cast<std::uint64_t>(p.unreliability));
    mix(hash, std::bit_cast<std::uint64_t>(*p.density));
  }
  EXPECT_EQ(hash, 9664746757538963957ULL) << std::hex << hash;
  // A static tree of more than 64 events on the static Monte Carlo road.
  Tree wide = aralia("das9201");
  wide.mc_trials = 3000;
  wide.solve_method = SolveMethod::MonteCarlo;
  const auto wide_analysis = analyze_tree_engine(wide);
  ASSERT_TRUE(wide_analysis.has_value());
  ASSERT_TRUE(wide_analysis.value().quantitative);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(wide_analysis.value().quantitative->top_probability), 4580653214595053606ULL)
      << wide_analysis.value().quantitative->top_probability;
}

}  // namespace
}  // namespace kolve
