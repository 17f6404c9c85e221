// Importance measures where the answer is exact or tiny: a variable the top
// does not depend on, trees whose top probability is close to 1 (Birnbaum
// values far below the rounding of P), and the ranges of every measure.
// The oracle evaluates the tree's structure function directly and sums, over
// the states of the other events where the event decides the top, the
// product of their probabilities: a sum of positive terms, exact to rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>

#include "kolve/analyze.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using testing::ev;
using testing::gate;
using testing::make_tree;

// The structure function of a static tree under one state of its events.
bool top_holds(const Tree& tree, const std::vector<bool>& failed) {
  std::unordered_map<std::string, std::size_t> event_at;
  for (std::size_t i = 0; i < tree.events.size(); ++i) event_at.emplace(tree.events[i].id, i);
  std::map<std::string, const Gate*> gates;
  for (const Gate& g : tree.gates) gates.emplace(g.id, &g);
  std::function<bool(const std::string&)> holds = [&](const std::string& id) -> bool {
    if (auto e = event_at.find(id); e != event_at.end()) return failed[e->second];
    for (const HouseEvent& h : tree.houses)
      if (h.id == id) return h.state;
    const Gate& g = *gates.at(id);
    std::uint32_t count = 0;
    for (const std::string& in : g.inputs) count += holds(in) ? 1 : 0;
    switch (g.gate.kind) {
      case GateKind::Or: return count > 0;
      case GateKind::Vote: return count >= g.gate.k;
      default: return count == g.inputs.size();  // and, inhibit
    }
  };
  return holds(tree.top);
}

// Birnbaum of every event, by enumeration of the other events' states.
std::vector<double> oracle_birnbaum(const Tree& tree, const std::vector<double>& q) {
  const std::size_t n = tree.events.size();
  std::vector<double> b(n, 0.0);
  std::vector<bool> failed(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::uint64_t s = 0; s < (std::uint64_t{1} << n); ++s) {
      if (s >> i & 1) continue;
      double weight = 1.0;
      for (std::size_t j = 0; j < n; ++j) {
        failed[j] = (s >> j & 1) != 0;
        if (j != i) weight *= failed[j] ? q[j] : 1.0 - q[j];
      }
      failed[i] = true;
      const bool with = top_holds(tree, failed);
      failed[i] = false;
      if (with != top_holds(tree, failed)) b[i] += weight;
    }
  }
  return b;
}

const Quantitative& quantitative_of(const EngineResult<TreeAnalysis>& r) {
  EXPECT_TRUE(r.has_value());
  return *r.value().quantitative;
}

double value_of(const std::vector<ImportanceEntry>& rows, const std::string& id) {
  for (const ImportanceEntry& e : rows)
    if (e.event == id) return e.value;
  ADD_FAILURE() << "no row for " << id;
  return std::nan("");
}

TEST(ImportanceExactness, EventTheTopDoesNotTestGetsExactNeutralValues) {
  // T = or(a, and(b, c)) with an unused event w, and b2 which only appears
  // where a already decides (absorbed: in no minimal cut set).
  const Tree tree = make_tree("T",
                              {gate("T", GateKind::Or, {"a", "G", "A2"}), gate("G", GateKind::And, {"b", "c"}),
                               gate("A2", GateKind::And, {"a", "b2"})},
                              {ev("a", 0.1), ev("b", 0.2), ev("c", 0.3), ev("w", 0.4), ev("b2", 0.5)});
  const auto analysed = analyze_tree_engine(tree);
  const Quantitative& q = quantitative_of(analysed);
  for (const std::string id : {"w", "b2"}) {
    EXPECT_EQ(value_of(q.birnbaum, id), 0.0) << id;
    EXPECT_EQ(value_of(q.fussell_vesely, id), 0.0) << id;
    EXPECT_EQ(value_of(q.raw, id), 1.0) << id;
    EXPECT_EQ(value_of(q.rrw, id), 1.0) << id;
    EXPECT_EQ(value_of(analysed.value().structural_importance, id), 0.0) << id;
  }
  // The worked example's figures stand.
  const struct {
    const char* id;
    double birnbaum, fv, raw, rrw, structural;
  } expected[] = {{"a", 0.94, 0.094 / 0.154, 1.0 + 0.9 * 0.94 / 0.154, 0.154 / 0.06, 0.75},
                  {"b", 0.27, 0.054 / 0.154, 1.0 + 0.8 * 0.27 / 0.154, 0.154 / 0.1, 0.25},
                  {"c", 0.18, 0.054 / 0.154, 1.0 + 0.7 * 0.18 / 0.154, 0.154 / 0.1, 0.25}};
  for (const auto& e : expected) {
    EXPECT_NEAR(value_of(q.birnbaum, e.id), e.birnbaum, 1e-12) << e.id;
    EXPECT_NEAR(value_of(q.fussell_vesely, e.id), e.fv, 1e-12) << e.id;
    EXPECT_NEAR(value_of(q.raw, e.id), e.raw, 1e-12) << e.id;
    EXPECT_NEAR(value_of(q.rrw, e.id), e.rrw, 1e-12) << e.id;
    EXPECT_NEAR(value_of(analysed.value().structural_importance, e.id), e.structural, 1e-12) << e.id;
  }
}

// Trees whose top probability is 1 to within far less than one rounding
// step: the Birnbaum values are products of the small complements.
TEST(ImportanceExactness, BirnbaumKeepsItsDigitsWhereTheTopIsAlmostCertain) {
  const double almost = 1.0 - 1e-6;
  const Tree trees[] = {
      // or of five almost certain events: each Birnbaum is (1e-6)^4
      make_tree("T", {gate("T", GateKind::Or, {"a", "b", "c", "d", "e"})},
                {ev("a", almost), ev("b", almost), ev("c", almost), ev("d", almost), ev("e", almost)}),
      // shared events under or / and / vote
      make_tree("T",
                {gate("T", GateKind::Or, {"G1", "G2", "V"}), gate("G1", GateKind::And, {"a", "b"}),
                 gate("G2", GateKind::And, {"b", "c", "d"}), gate("V", GateKind::Vote, {"a", "c", "d", "e"}, 2)},
                {ev("a", almost), ev("b", 1.0 - 3e-7), ev("c", 1.0 - 2e-5), ev("d", almost), ev("e", 0.999)}),
  };
  for (const Tree& tree : trees) {
    std::vector<double> q;
    for (const BasicEvent& e : tree.events) q.push_back(*e.prob);
    const std::vector<double> oracle = oracle_birnbaum(tree, q);
    const auto analysed = analyze_tree_engine(tree);
    const Quantitative& quantitative = quantitative_of(analysed);
    for (std::size_t i = 0; i < tree.events.size(); ++i) {
      const std::string& id = tree.events[i].id;
      ASSERT_GT(oracle[i], 0.0) << id;
      EXPECT_LT(oracle[i], 1e-7) << id;  // far below P, which is 1 to within 1e-16
      EXPECT_NEAR(value_of(quantitative.birnbaum, id) / oracle[i], 1.0, 1e-10) << id;
      const double fv = value_of(quantitative.fussell_vesely, id);
      EXPECT_NEAR(fv / (q[i] * oracle[i] / quantitative.top_probability), 1.0, 1e-10) << id;
      // RAW - 1 is below the rounding of 1: exact to that rounding.
      EXPECT_NEAR(value_of(quantitative.raw, id) - 1.0, (1.0 - q[i]) * oracle[i] / quantitative.top_probability, 4e-16)
          << id;
    }
  }
  const auto five = analyze_tree_engine(trees[0]);
  EXPECT_NEAR(quantitative_of(five).birnbaum[0].value / 1e-24, 1.0, 1e-5);
}

// Seeded random trees, some events almost certain, some almost impossible:
// every measure in its range, Birnbaum and FV equal to the oracle's to a
// relative 1e-10 (not to an absolute rounding of P).
TEST(ImportanceExactness, RandomTreesMatchTheOracleAndStayInRange) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{9, 7, 1, 4, true});
    std::mt19937_64 rng(seed * 7919);
    for (BasicEvent& e : tree.events) {
      switch (rng() % 4) {
        case 0: e.prob = 1.0 - std::ldexp(1.0, -static_cast<int>(20 + rng() % 20)); break;
        case 1: e.prob = std::ldexp(1.0, -static_cast<int>(10 + rng() % 30)); break;
        default: break;
      }
    }
    std::vector<double> q;
    for (const BasicEvent& e : tree.events) q.push_back(*e.prob);
    const auto analysed = analyze_tree_engine(tree);
    ASSERT_TRUE(analysed.has_value()) << seed;
    const Quantitative& quantitative = *analysed.value().quantitative;
    const double P = quantitative.top_probability;
    const std::vector<double> oracle = oracle_birnbaum(tree, q);
    for (std::size_t i = 0; i < tree.events.size(); ++i) {
      const std::string& id = tree.events[i].id;
      const double b = value_of(quantitative.birnbaum, id);
      const double fv = value_of(quantitative.fussell_vesely, id);
      EXPECT_GE(b, 0.0);
      EXPECT_LE(b, 1.0);
      EXPECT_GE(fv, 0.0);
      EXPECT_LE(fv, 1.0);
      if (oracle[i] == 0.0) {
        EXPECT_EQ(b, 0.0) << seed << " " << id;
        EXPECT_EQ(fv, 0.0) << seed << " " << id;
      } else {
        EXPECT_NEAR(b / oracle[i], 1.0, 1e-10) << seed << " " << id;
        if (P > 0.0) {
          EXPECT_NEAR(fv / (q[i] * oracle[i] / P), 1.0, 1e-10) << seed << " " << id;
        }
      }
    }
    for (const ImportanceEntry& e : quantitative.raw) EXPECT_GE(e.value, 1.0) << seed << " " << e.event;
    for (const ImportanceEntry& e : quantitative.rrw) EXPECT_GE(e.value, 1.0) << seed << " " << e.event;
    for (const ImportanceEntry& e : analysed.value().structural_importance) {
      EXPECT_GE(e.value, 0.0);
      EXPECT_LE(e.value, 1.0);
    }
  }
}

}  // namespace
}  // namespace kolve
