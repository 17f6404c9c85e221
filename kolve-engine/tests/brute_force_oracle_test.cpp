// Every static result checked against all 2^n assignments of small random trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "kolve/analyze.hpp"
#include "kolve/build.hpp"
#include "kolve/mcs.hpp"
#include "kolve/prob.hpp"
#include "random_trees.hpp"

namespace kolve {
namespace {

using testing::random_static_tree;
using testing::RandomTreeShape;

// Direct evaluation of the tree under one assignment of the events.
class TreeEvaluator {
 public:
  explicit TreeEvaluator(const Tree& tree) : tree_(tree) {
    for (std::size_t i = 0; i < tree.events.size(); ++i) event_[tree.events[i].id] = i;
    for (const Gate& g : tree.gates) gate_[g.id] = &g;
    for (const HouseEvent& h : tree.houses) house_[h.id] = h.state;
  }
  bool operator()(const std::string& id, std::uint64_t bits) const {
    if (auto g = gate_.find(id); g != gate_.end()) {
      int on = 0;
      for (const auto& in : g->second->inputs) on += (*this)(in, bits) ? 1 : 0;
      const int n = static_cast<int>(g->second->inputs.size());
      switch (g->second->gate.kind) {
        case GateKind::Or: return on > 0;
        case GateKind::Vote: return on >= static_cast<int>(g->second->gate.k);
        default: return on == n;
      }
    }
    if (auto h = house_.find(id); h != house_.end()) return h->second;
    return (bits >> event_.at(id)) & 1;
  }

 private:
  const Tree& tree_;
  std::unordered_map<std::string, std::size_t> event_;
  std::unordered_map<std::string, const Gate*> gate_;
  std::unordered_map<std::string, bool> house_;
};

double assignment_probability(std::uint64_t bits, const std::vector<double>& q) {
  double p = 1.0;
  for (std::size_t i = 0; i < q.size(); ++i) p *= (bits >> i) & 1 ? q[i] : 1.0 - q[i];
  return p;
}

// Minimal sets among the assignments where `holds` is true, as sorted names.
template <class Holds>
CutSetList::Lists minimal_sets(std::size_t n, const std::vector<std::string>& names, Holds holds) {
  std::vector<std::uint64_t> minimal;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
    if (!holds(bits)) continue;
    bool is_minimal = true;
    for (std::size_t i = 0; i < n && is_minimal; ++i) {
      if ((bits >> i) & 1 && holds(bits & ~(std::uint64_t{1} << i))) is_minimal = false;
    }
    if (is_minimal) minimal.push_back(bits);
  }
  CutSetList::Lists sets;
  for (std::uint64_t bits : minimal) {
    std::vector<std::string> set;
    for (std::size_t i = 0; i < n; ++i) {
      if ((bits >> i) & 1) set.push_back(names[i]);
    }
    std::sort(set.begin(), set.end());
    sets.push_back(set);
  }
  std::sort(sets.begin(), sets.end(),
            [](const auto& a, const auto& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
  return sets;
}

// Relative 1e-12; differences of probabilities (Birnbaum, Fussell-Vesely,
// structural importance) lie in [-1, 1] and are compared on that scale,
// since the oracle's own sums carry rounding errors of about 1e-16.
void expect_close(double expected, double actual, const std::string& what, double floor = 1e-300) {
  const double scale = std::max(std::fabs(expected), floor);
  EXPECT_LE(std::fabs(expected - actual), 1e-12 * scale) << what << ": " << expected << " vs " << actual;
}

TEST(BruteForceOracle, RandomSmallTrees) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    RandomTreeShape shape;
    shape.events = 3 + static_cast<int>(seed % 8);
    shape.gates = 2 + static_cast<int>(seed % 7);
    shape.houses = static_cast<int>(seed % 3);
    const Tree tree = random_static_tree(seed, shape);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_TRUE(validate(tree).empty());
    const std::size_t n = tree.events.size();
    const TreeEvaluator eval(tree);
    std::vector<std::string> names;
    std::vector<double> q;
    for (const auto& e : tree.events) {
      names.push_back(e.id);
      q.push_back(*e.prob);
    }

    // Truth table of the diagram.
    const Bdd bdd = build_bdd(tree);
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
      NodeId node = bdd.root;
      while (node > kTrue) node = (bits >> bdd.manager->var(node)) & 1 ? bdd.manager->hi(node) : bdd.manager->lo(node);
      ASSERT_EQ(node == kTrue, eval(tree.top, bits)) << "assignment " << bits;
    }

    // The swapped diagram is the diagram of the dual tree.
    {
      const Bdd built = build_bdd(dual_tree(tree));
      const Bdd swapped = dual_bdd(bdd);
      EXPECT_EQ(reachable_nodes(*built.manager, {built.root}).size(),
                reachable_nodes(*swapped.manager, {swapped.root}).size());
      for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
        auto run = [&](const Bdd& d) {
          NodeId node = d.root;
          while (node > kTrue) node = (bits >> d.manager->var(node)) & 1 ? d.manager->hi(node) : d.manager->lo(node);
          return node;
        };
        ASSERT_EQ(run(built), run(swapped));
      }

      // The dual's minimal solutions read off the diagram itself (no second
      // diagram) are the swapped diagram's minimal solutions; they survive
      // being moved together, and once dropped the store makes them again
      // node for node (no stale entry of the unique table).
      BddManager& m = *bdd.manager;
      const std::size_t diagram_size = m.size();
      const CutSetList expected =
          cut_sets_as_names(*swapped.manager, minimal_solutions(*swapped.manager, swapped.root), names);
      const NodeId made = minimal_dual_solutions(m, bdd.root);
      const std::size_t made_size = m.size();
      EXPECT_EQ(cut_sets_as_names(m, made, names), expected);
      EXPECT_EQ(count_cut_sets(m, made), expected.size());
      const NodeId kept = m.keep_only(diagram_size, made);
      EXPECT_LE(m.size(), made_size);
      EXPECT_EQ(cut_sets_as_names(m, kept, names), expected);
      m.truncate(diagram_size);
      EXPECT_EQ(m.size(), diagram_size);
      EXPECT_EQ(cut_sets_as_names(m, minimal_dual_solutions(m, bdd.root), names), expected);
      EXPECT_EQ(m.size(), made_size);
      m.truncate(diagram_size);
    }

    // The two passes over the diagram give P1 and P0 of every event to
    // 1e-13 of what a full evaluation per event gives (the probability
    // recursion with q[i] set to 1 and to 0), and the measures built on them
    // agree to 1e-12 of the probabilities they are differences of.
    {
      double top = 0.0;
      const ImportanceLists lists = importance_lists(bdd, q, &top);
      EXPECT_EQ(top, probability(bdd, bdd.root, q));
      CompactBdd compact(*bdd.manager, {bdd.root});
      std::vector<double> base;
      compact.evaluate(q, base);
      const auto both = compact.all_conditionals(q, base, compact.local(bdd.root), n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const auto [P1, P0] = conditional_probabilities(bdd, bdd.root, q, i);
        EXPECT_NEAR(both[i].first, P1, 1e-13 * P1);
        EXPECT_NEAR(both[i].second, P0, 1e-13 * P0);
        EXPECT_NEAR(lists.birnbaum[i].value, P1 - P0, 1e-12 * (P1 + P0));
        if (top > 0.0) {
          EXPECT_NEAR(lists.fussell_vesely[i].value, (top - P0) / top, 1e-12 * (top + P0) / top);
        }
      }
    }

    auto prob_of = [&](const std::string& id, const std::vector<double>& qq) {
      double p = 0.0;
      for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
        if (eval(id, bits)) p += assignment_probability(bits, qq);
      }
      return p;
    };

    const auto result = analyze_tree_engine(tree);
    ASSERT_TRUE(result.has_value());
    const TreeAnalysis& a = result.value();
    EXPECT_EQ(a.min_cut_sets, minimal_sets(n, names, [&](std::uint64_t b) { return eval(tree.top, b); }));
    const std::uint64_t all = (std::uint64_t{1} << n) - 1;
    EXPECT_EQ(a.min_path_sets, minimal_sets(n, names, [&](std::uint64_t b) { return !eval(tree.top, all & ~b); }));

    const double P = prob_of(tree.top, q);
    ASSERT_TRUE(a.quantitative);
    const Quantitative& quant = *a.quantitative;
    expect_close(P, quant.top_probability, "top");
    std::map<std::string, double> raw, rrw;
    for (const auto& r : quant.raw) raw[r.event] = r.value;
    for (const auto& r : quant.rrw) rrw[r.event] = r.value;
    for (std::size_t i = 0; i < n; ++i) {
      auto q1 = q, q0 = q;
      q1[i] = 1.0;
      q0[i] = 0.0;
      const double P1 = prob_of(tree.top, q1), P0 = prob_of(tree.top, q0);
      expect_close(P1 - P0, quant.birnbaum[i].value, "birnbaum " + names[i], 1.0);
      expect_close(P == 0 ? 0 : (P - P0) / P, quant.fussell_vesely[i].value, "fv " + names[i], 1.0);
      if (P > 0) {
        ASSERT_TRUE(raw.count(names[i]));
        expect_close(P1 / P, raw[names[i]], "raw " + names[i]);
      }
      if (P > 0 && P0 > 1e-300) {
        ASSERT_TRUE(rrw.count(names[i])) << names[i];
        expect_close(P / P0, rrw[names[i]], "rrw " + names[i]);
      }
      const std::vector<double> half(n, 0.5);
      auto h1 = half, h0 = half;
      h1[i] = 1.0;
      h0[i] = 0.0;
      expect_close(prob_of(tree.top, h1) - prob_of(tree.top, h0), a.structural_importance[i].value,
                   "structural " + names[i], 1.0);
    }
    // Node probabilities: events, then every gate as if it were the top.
    ASSERT_EQ(a.node_probabilities.size(), n + tree.gates.size());
    for (std::size_t g = 0; g < tree.gates.size(); ++g) {
      expect_close(prob_of(tree.gates[g].id, q), a.node_probabilities[n + g].prob, "node " + tree.gates[g].id);
    }
  }
}

}  // namespace
}  // namespace kolve
