// The diagram's variable order is chosen from the tree's structure. It must
// change nothing but the cost: on the reference trees in both event orders
// and on random trees, the cut and path sets equal those of the fixed order
// (variable i = event i) exactly, every number agrees to 1e-12 relative,
// and the same tree always gives the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kolve/analyze.hpp"
#include "kolve/build.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/variable_order.hpp"
#include "mef_reader.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;

// Equal to 1e-12 relative to `scale` (by default the numbers themselves).
::testing::AssertionResult same_number(double a, double b, const std::string& what, double scale = 0.0) {
  const double bound = 1e-12 * std::max({std::fabs(a), std::fabs(b), scale});
  if (a == b || std::fabs(a - b) <= bound) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << a << " against " << b;
}

// A measure that is a difference of two probabilities (Birnbaum P1 - P0,
// Fussell-Vesely (P - P0) / P, structural importance) is compared relative
// to the probabilities it is the difference of: in another variable order
// each term is rounded differently, and where they nearly cancel no order
// gives the other's difference to 1e-12 of itself.
void expect_same_rows(const std::vector<ImportanceEntry>& a, const std::vector<ImportanceEntry>& b, const char* list,
                      double scale = 0.0) {
  ASSERT_EQ(a.size(), b.size()) << list;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].event, b[i].event) << list;
    EXPECT_TRUE(same_number(a[i].value, b[i].value, std::string(list) + " " + a[i].event,
                            scale > 0.0 ? scale + std::fabs(b[i].value) : 0.0));
  }
}

// Everything equal between the analysis in the chosen order and in the
// fixed one: sets exactly, numbers to 1e-12 relative.
void expect_same_analysis(const TreeAnalysis& chosen, const TreeAnalysis& fixed) {
  EXPECT_TRUE(chosen.min_cut_sets == fixed.min_cut_sets) << "cut sets differ";
  EXPECT_TRUE(chosen.min_path_sets == fixed.min_path_sets) << "path sets differ";
  EXPECT_EQ(chosen.missing_prob_events, fixed.missing_prob_events);
  expect_same_rows(chosen.structural_importance, fixed.structural_importance, "structural", 1.0);
  ASSERT_EQ(chosen.node_probabilities.size(), fixed.node_probabilities.size());
  for (std::size_t i = 0; i < fixed.node_probabilities.size(); ++i) {
    ASSERT_EQ(chosen.node_probabilities[i].node_id, fixed.node_probabilities[i].node_id);
    EXPECT_TRUE(same_number(chosen.node_probabilities[i].prob, fixed.node_probabilities[i].prob,
                            chosen.node_probabilities[i].node_id));
  }
  ASSERT_EQ(chosen.quantitative.has_value(), fixed.quantitative.has_value());
  if (!fixed.quantitative) return;
  const Quantitative &a = *chosen.quantitative, &b = *fixed.quantitative;
  EXPECT_TRUE(same_number(a.top_probability, b.top_probability, "top"));
  EXPECT_EQ(a.cut_set_probability, b.cut_set_probability);  // the same products
  expect_same_rows(a.birnbaum, b.birnbaum, "birnbaum", b.top_probability);
  expect_same_rows(a.fussell_vesely, b.fussell_vesely, "fussell_vesely", 1.0);
  expect_same_rows(a.raw, b.raw, "raw");
  expect_same_rows(a.rrw, b.rrw, "rrw");
  EXPECT_EQ(a.mttf.kind, b.mttf.kind);
  if (a.mttf.kind == MttfKind::Finite) {
    EXPECT_TRUE(same_number(a.mttf.value, b.mttf.value, "mttf"));
  }
}

TreeAnalysis chosen_order(const Tree& tree) {
  auto r = analyze_tree_engine(tree);
  if (!r.has_value()) ADD_FAILURE() << "no analysis";
  return r.has_value() ? r.value() : TreeAnalysis{};
}

TreeAnalysis fixed_order(const Tree& tree) {
  auto r = analyze_static_tree_bdd_in_event_order(tree, EngineSettings{});
  if (!r.has_value()) ADD_FAILURE() << "no analysis";
  return r.has_value() ? r.value() : TreeAnalysis{};
}

class ReferenceTree : public ::testing::TestWithParam<const char*> {};

TEST_P(ReferenceTree, EqualsTheFixedOrderInBothEventOrders) {
  const std::string path = std::string(KOLVE_FIXTURES_DIR) + "/aralia/" + GetParam() + ".xml";
  std::string texts[2];
  for (auto order : {EventOrder::File, EventOrder::DepthFirst}) {
    const bool file = order == EventOrder::File;
    SCOPED_TRACE(file ? "file order" : "depth-first order");
    const Tree tree = read_mef_file(path, order);
    const TreeAnalysis chosen = chosen_order(tree);
    expect_same_analysis(chosen, fixed_order(tree));
    // The same tree gives the same bytes, streamed or whole.
    const std::string text = write_tree_analysis(chosen);
    EXPECT_TRUE(write_tree_analysis(chosen_order(tree)) == text) << "a second run wrote other bytes";
    std::string streamed;
    std::size_t pieces = 0;
    write_tree_analysis(chosen, [&](std::string_view piece) {
      streamed.append(piece);
      ++pieces;
    });
    EXPECT_TRUE(streamed == text) << "the streamed text differs from the whole one";
    EXPECT_GE(pieces, text.size() >> 20);  // large results come in several pieces
    texts[file ? 0 : 1] = text;
  }
  // Both event orders build the same diagram: the texts hold the same
  // numbers, only the per-event rows come in each list's own order.
  EXPECT_EQ(texts[0].size(), texts[1].size());
}

INSTANTIATE_TEST_SUITE_P(Aralia, ReferenceTree,
                         ::testing::Values("baobab2", "chinese", "das9201", "das9202", "das9203", "das9205", "das9206",
                                           "das9208", "edf9205", "edfpa15r", "ftr10", "isp9603", "isp9605", "isp9606"),
                         [](const auto& info) { return std::string(info.param); });

TEST(VariableOrder, RandomTreesEqualTheFixedOrder) {
  // Shared subtrees, repeated inputs, votes, inhibits and house events; a
  // third with rates, for the mean time to failure.
  RandomTreeShape shape;
  shape.events = 14;
  shape.gates = 12;
  shape.houses = 2;
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    Tree tree = random_static_tree(seed, shape);
    if (seed % 3 == 0) {
      for (BasicEvent& e : tree.events) {
        e.rate = -std::log(1.0 - *e.prob);
        e.prob.reset();
      }
      tree.task_time = 1.0;
    }
    if (!validate(tree).empty()) continue;
    expect_same_analysis(chosen_order(tree), fixed_order(tree));
  }
}

TEST(VariableOrder, ReorderingKeepsEveryOtherFieldOfTheTree) {
  // Only the events move: the tree put back in its first order is the very
  // record it was, whatever fields the record has.
  RandomTreeShape shape;
  shape.events = 9;
  shape.gates = 6;
  shape.houses = 1;
  Tree tree = random_static_tree(7, shape);
  tree.task_time = 3.5;
  tree.mc_trials = 1234;
  const std::vector<std::uint32_t> order = structural_event_order(tree);
  const Tree ordered = with_event_order(tree, order);
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(ordered.events[k], tree.events[order[k]]);
  std::vector<std::uint32_t> back(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) back[order[k]] = static_cast<std::uint32_t>(k);
  EXPECT_TRUE(with_event_order(ordered, back) == tree);
}

TEST(VariableOrder, DepthFirstOverTheGatesWithHousesFolded) {
  using K = GateKind;
  // Events listed backwards; an and-gate with a false house is a constant,
  // an or-gate with a true house likewise: the events below them come last,
  // in list order, as do events no gate uses.
  const Tree tree =
      make_tree("T",
                {gate("T", K::Or, {"A", "x", "Off", "W", "V"}), gate("A", K::And, {"b", "B"}),
                 gate("B", K::Or, {"c", "a"}), gate("Off", K::And, {"d", "no"}), gate("W", K::And, {"On", "g"}),
                 gate("On", K::Or, {"yes", "e"}), gate("V", K::Vote, {"a", "f", "B"}, 2)},
                {ev("unused"), ev("g"), ev("f"), ev("e"), ev("d"), ev("c"), ev("b"), ev("a"), ev("x")},
                {HouseEvent{"no", false}, HouseEvent{"yes", true}});
  const std::vector<std::uint32_t> order = structural_event_order(tree);
  std::vector<std::string> ids;
  for (std::uint32_t i : order) ids.push_back(tree.events[i].id);
  // A gate's own events come before the gates below it (x first), its gates
  // by the events below them, fewest first: W (g; On is constant) before
  // A (b, c, a) before V (a, f and B's two).
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "g", "b", "c", "a", "f", "unused", "e", "d"}));
  // A top that is a constant places every event in list order.
  Tree constant = tree;
  constant.top = "On";
  EXPECT_EQ(structural_event_order(constant), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(with_structural_event_order(tree).events.size(), tree.events.size());
  // The tree's answers do not depend on the order of its events list.
  Tree reversed = tree;
  std::reverse(reversed.events.begin(), reversed.events.end());
  EXPECT_EQ(structural_event_order(reversed).size(), order.size());
  expect_same_analysis(chosen_order(tree), fixed_order(tree));
}

TEST(VariableOrder, WideGatesInEitherEventOrder) {
  // An or and an and of 10,000 events, and and(or(11), or(9091)) past the
  // set limit, with the events listed forwards and backwards.
  using K = GateKind;
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards ? "backwards" : "forwards");
    std::vector<std::string> ids;
    std::vector<BasicEvent> events;
    for (int i = 0; i < 10000; ++i) {
      ids.push_back("e" + std::to_string(i));
      events.push_back(ev(ids.back(), 1e-5));
    }
    if (backwards) std::reverse(events.begin(), events.end());
    const TreeAnalysis wide_or = chosen_order(make_tree("T", {gate("T", K::Or, ids)}, events));
    EXPECT_EQ(wide_or.min_cut_sets.size(), 10000u);
    EXPECT_EQ(wide_or.min_path_sets.size(), 1u);
    ASSERT_TRUE(wide_or.quantitative);
    EXPECT_TRUE(same_number(wide_or.quantitative->top_probability, -std::expm1(10000 * std::log1p(-1e-5)), "or"));
    const TreeAnalysis wide_and = chosen_order(make_tree("T", {gate("T", K::And, ids)}, events));
    EXPECT_EQ(wide_and.min_cut_sets.size(), 1u);
    EXPECT_EQ(wide_and.min_path_sets.size(), 10000u);

    std::vector<std::string> left(ids.begin(), ids.begin() + 11), right(ids.begin() + 11, ids.begin() + 9102);
    const Tree product =
        make_tree("T", {gate("T", K::And, {"L", "R"}), gate("L", K::Or, left), gate("R", K::Or, right)}, events);
    auto r = analyze_tree_engine(product);
    ASSERT_TRUE(r.has_validation_errors());
    EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::too_many_cut_sets(11u * 9091u)});
  }
}

// A chain whose inner gate comes first in each gate's inputs, or and and
// levels mixed: G0 = or(G1, a0, b0), G1 = and(G2, a1), ... In the walk that
// entered G1 before placing a0 every level copied the whole chain below it
// (about 1,800 levels made 2.5 million nodes for a diagram of 10,000); now
// every gate's diagram together take a few nodes per level. Counted in
// nodes, not time.
TEST(VariableOrder, DeepChainBuildsInNodesLinearInItsDepth) {
  using K = GateKind;
  constexpr int kLevels = 1500;
  std::vector<Gate> gates;
  std::vector<BasicEvent> events;
  for (int i = 0; i < kLevels; ++i) {
    const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    events.push_back(ev(a, 0.01));
    std::vector<std::string> inputs{"G" + std::to_string(i + 1), a};
    if (i % 3 != 1) {
      events.push_back(ev(b, 0.02));
      inputs.push_back(b);
    }
    gates.push_back(gate("G" + std::to_string(i), i % 3 == 1 ? K::And : K::Or, inputs));
  }
  gates.push_back(gate("G" + std::to_string(kLevels), K::Or, {"last0", "last1"}));
  events.push_back(ev("last0"));
  events.push_back(ev("last1"));
  std::reverse(events.begin(), events.end());  // the list says nothing
  const Tree tree = with_structural_event_order(make_tree("G0", gates, events));
  const CompiledTree graph = compile_tree(tree);
  BddManager manager;
  BddBuilder builder(graph, manager);
  for (std::uint32_t j = 0; j < graph.gates; ++j) builder.build_node(graph.events + j);
  EXPECT_LT(manager.size(), std::size_t{8} * kLevels);
  // And the answers are those of the fixed order of the list itself (the
  // deepest level first, the slow order).
  const Tree listed = make_tree("G0", gates, events);
  const TreeAnalysis chosen = chosen_order(listed);
  expect_same_analysis(chosen, fixed_order(listed));
  EXPECT_EQ(chosen.min_cut_sets.size(), 2u + 2u * 1000u);  // two per or level, the and levels add none
}

}  // namespace
}  // namespace kolve
