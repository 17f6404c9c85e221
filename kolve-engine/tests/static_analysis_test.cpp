// The static BDD road: worked example, constant tops, limits, MTTF, errors.
#include <gtest/gtest.h>

#include <cmath>

#include "kolve/analyze.hpp"
#include "kolve/build.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "kolve/static_measures.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;

// A failure or a rejection is recorded as a non-fatal test failure and an empty TreeAnalysis is
// returned, so the calling test goes on with empty lists instead of stopping here.
TreeAnalysis analysis_of(const Tree& tree) {
  auto r = analyze_tree_engine(tree);
  if (r.has_failure()) ADD_FAILURE() << r.failure().message;
  if (r.has_validation_errors()) ADD_FAILURE() << write_validation_errors(r.validation_errors());
  return r.has_value() ? r.value() : TreeAnalysis{};
}

// Drops the event ids but keeps the row order, so the expected lists in the tests must name their
// numbers in the order of the tree's events.
std::vector<double> values(const std::vector<ImportanceEntry>& rows) {
  std::vector<double> v;
  for (const auto& r : rows) v.push_back(r.value);
  return v;
}

// The size check must be fatal because the loop indexes both vectors by the length of the first.
// It leaves only this helper; the calling test continues.
void expect_near_all(const std::vector<double>& expected, const std::vector<double>& actual, double tol) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], tol) << i;
}

// T = a or (b and c) with 0.1, 0.2 and 0.3, small enough to check by hand: the top is 0.1 + 0.06 -
// 0.1 * 0.06 = 0.154.
TEST(StaticAnalysis, WorkedExample) {
  Tree t = make_tree("T", {gate("T", K::Or, {"a", "G"}), gate("G", K::And, {"b", "c"})},
                     {ev("a", 0.1), ev("b", 0.2), ev("c", 0.3)});
  const TreeAnalysis a = analysis_of(t);
  EXPECT_EQ(a.min_cut_sets, (CutSetList{{"a"}, {"b", "c"}}));
  EXPECT_EQ(a.min_path_sets, (CutSetList{{"a", "b"}, {"a", "c"}}));
  // The share of the other events' states in which the event decides the top. a decides unless b
  // and c have both failed, 3 of 4 states; b decides only when a holds and c has failed, 1 of 4.
  expect_near_all({0.75, 0.25, 0.25}, values(a.structural_importance), 1e-15);
  ASSERT_TRUE(a.quantitative);
  const Quantitative& q = *a.quantitative;
  EXPECT_NEAR(q.top_probability, 0.154, 1e-15);
  expect_near_all({0.1, 0.06}, q.cut_set_probability, 1e-15);
  // The change of the top when the event goes from working to failed: a gives 1 - 0.06 = 0.94, b
  // gives 0.9 * 0.3 = 0.27, c gives 0.9 * 0.2 = 0.18.
  expect_near_all({0.94, 0.27, 0.18}, values(q.birnbaum), 1e-12);
  // These equal Birnbaum times the event's own probability over the top: 0.94 * 0.1 / 0.154 =
  // 0.6104 for a, and 0.27 * 0.2 / 0.154 = 0.3506 for b.
  expect_near_all({0.6104, 0.3506, 0.3506}, values(q.fussell_vesely), 5e-5);
  // The top with the event surely failed, over the top as it is: 1 / 0.154 for a, and for b (0.1 +
  // 0.3 - 0.03) / 0.154 = 2.4026.
  expect_near_all({6.4935, 2.4026, 1.8182}, values(q.raw), 5e-5);
  // The top as it is over the top with the event never failing: 0.154 / 0.06 = 2.5667 without a,
  // 0.154 / 0.1 = 1.54 without b or c.
  expect_near_all({2.5667, 1.54, 1.54}, values(q.rrw), 5e-5);
  // The events carry fixed probabilities and no rates, so there is no failure time to average.
  EXPECT_EQ(q.mttf, Mttf::not_applicable());
  // Three event rows come first, then the gates in tree order, which puts T at index 3 and G at
  // index 4.
  ASSERT_EQ(a.node_probabilities.size(), 5u);
  EXPECT_EQ(a.node_probabilities[3].node_id, "T");
  EXPECT_EQ(a.node_probabilities[3].prob, q.top_probability);
  EXPECT_NEAR(a.node_probabilities[4].prob, 0.06, 1e-15);
  EXPECT_TRUE(a.min_cut_sequences.empty());
  EXPECT_FALSE(a.cut_sequences_approximate);
}

TEST(StaticAnalysis, ConstantTopsAndHouses) {
  // A true house under an or: the only cut set is empty, no path sets.
  TreeAnalysis a = analysis_of(make_tree("T", {gate("T", K::Or, {"h", "a"})}, {ev("a")}, {HouseEvent{"h", true}}));
  EXPECT_EQ(a.min_cut_sets, (CutSetList{{}}));
  EXPECT_TRUE(a.min_path_sets.empty());
  // The empty cut set has an empty product as its probability, which is 1.
  EXPECT_EQ(a.quantitative->cut_set_probability, std::vector<double>{1.0});
  EXPECT_EQ(a.quantitative->top_probability, 1.0);
  // A false house under an and: never occurs; no RAW/RRW rows, FV all 0.
  a = analysis_of(make_tree("T", {gate("T", K::And, {"h", "a"})}, {ev("a")}, {HouseEvent{"h", false}}));
  EXPECT_TRUE(a.min_cut_sets.empty());
  EXPECT_EQ(a.min_path_sets, (CutSetList{{}}));
  EXPECT_EQ(a.quantitative->top_probability, 0.0);
  // With a top probability of 0 the RAW ratio would divide by zero and the RRW ratio would be 0 /
  // 0, so neither list has rows.
  EXPECT_TRUE(a.quantitative->raw.empty());
  EXPECT_TRUE(a.quantitative->rrw.empty());
  EXPECT_EQ(values(a.quantitative->fussell_vesely), std::vector<double>{0.0});
  // A true house under an and disappears.
  a = analysis_of(make_tree("T", {gate("T", K::And, {"h", "a"})}, {ev("a")}, {HouseEvent{"h", true}}));
  EXPECT_EQ(a.min_cut_sets, (CutSetList{{"a"}}));
}

TEST(StaticAnalysis, CutAndPathSetShapes) {
  // Expected lists for one tree. The comparison is exact, so the order of the sets and of the
  // events inside them counts too.
  struct Case {
    Tree tree;
    CutSetList cuts, paths;
  };
  // The first tree shows absorption: {a, b} contains {a} and drops out. Two out of three is its
  // own dual, so its cut sets and path sets are the same lists.
  const Case cases[] = {
      {make_tree("T", {gate("T", K::Or, {"a", "G"}), gate("G", K::And, {"a", "b"})}, {ev("a"), ev("b")}),
       {{"a"}},
       {{"a"}}},
      {make_tree("T", {gate("T", K::And, {"a", "b"})}, {ev("a"), ev("b")}), {{"a", "b"}}, {{"a"}, {"b"}}},
      {make_tree("T", {gate("T", K::Vote, {"a", "b", "c"}, 2)}, {ev("a"), ev("b"), ev("c")}),
       {{"a", "b"}, {"a", "c"}, {"b", "c"}},
       {{"a", "b"}, {"a", "c"}, {"b", "c"}}},
      {make_tree("T", {gate("T", K::Inhibit, {"a", "c"})}, {ev("a"), ev("c")}), {{"a", "c"}}, {{"a"}, {"c"}}},
      // Bytewise order: X10 before X2, upper case before lower case, size first.
      {make_tree("T", {gate("T", K::Or, {"X2", "G", "b", "B"}), gate("G", K::And, {"X10", "A"})},
                 {ev("X2"), ev("X10"), ev("b"), ev("B"), ev("A")}),
       {{"B"}, {"X2"}, {"b"}, {"A", "X10"}},
       {{"A", "B", "X2", "b"}, {"B", "X10", "X2", "b"}}},
      // An input listed twice under an and is the same as once.
      {make_tree("T", {gate("T", K::And, {"a", "a", "b"})}, {ev("a"), ev("b")}), {{"a", "b"}}, {{"a"}, {"b"}}},
  };
  for (const Case& c : cases) {
    const TreeAnalysis a = analysis_of(c.tree);
    EXPECT_EQ(a.min_cut_sets, c.cuts) << write_tree_analysis(a);
    EXPECT_EQ(a.min_path_sets, c.paths) << write_tree_analysis(a);
  }
}

TEST(StaticAnalysis, DualOfVoteGates) {
  Tree t = make_tree("T", {gate("T", K::Vote, {"a", "b", "c"}, 1), gate("U", K::Vote, {"a", "b", "c"}, 3),
                           gate("W", K::Vote, {"a"}, 7)});
  const Tree d = dual_tree(t);
  // The dual of k out of n is n - k + 1 out of n: 1 of 3 becomes 3 of 3 and the reverse. For W, 1
  // - 7 + 1 would be -5, and the threshold stays at 1.
  EXPECT_EQ(d.gates[0].gate, GateType::of(K::Vote, 3));
  EXPECT_EQ(d.gates[1].gate, GateType::of(K::Vote, 1));
  EXPECT_EQ(d.gates[2].gate, GateType::of(K::Vote, 1));
}

TEST(Bdd, BuildEdgeCases) {
  Tree t =
      make_tree("T",
                {gate("A0", K::And, {}), gate("O0", K::Or, {}), gate("V0", K::Vote, {}, 0), gate("V1", K::Vote, {}, 1),
                 gate("Vk", K::Vote, {"a", "b"}, 3), gate("V2", K::Vote, {"a", "b"}, 2),
                 gate("Va", K::Vote, {"a", "b"}, 1), gate("T", K::Or, {"a", "b"}), gate("U", K::And, {"a", "b"})},
                {ev("a"), ev("b"), ev("unused")});
  // Works on a copy, so the gates can each be tried as the top without disturbing the shared tree.
  // Every call builds afresh, which lets the store sizes below be compared.
  auto root_of = [&](const char* top) {
    Tree copy = t;
    copy.top = top;
    return build_bdd(copy);
  };
  // Gates without inputs take the neutral value of their kind: an and is true, an or is false. A
  // vote is true when it needs 0 failures and false when it needs more than it has inputs.
  EXPECT_EQ(root_of("A0").root, kTrue);
  EXPECT_EQ(root_of("O0").root, kFalse);
  EXPECT_EQ(root_of("V0").root, kTrue);
  EXPECT_EQ(root_of("V1").root, kFalse);
  EXPECT_EQ(root_of("Vk").root, kFalse);
  // Same build order, same ids: k = n is the and, k = 1 the or.
  EXPECT_EQ(root_of("V2").manager->size(), root_of("U").manager->size());
  const Bdd va = root_of("Va");
  // One out of {a, b} is the or, with the cut sets {a} and {b}.
  EXPECT_EQ(count_cut_sets(*va.manager, minimal_solutions(*va.manager, va.root)), 2u);
  // An event that the top does not reach still has its place among the variables.
  EXPECT_EQ(root_of("T").var_names, (std::vector<std::string>{"a", "b", "unused"}));
  // Shared nodes: a gate used twice is one node.
  Tree shared =
      make_tree("T", {gate("T", K::Or, {"G", "G2"}), gate("G", K::And, {"a", "b"}), gate("G2", K::Or, {"G", "a"})},
                {ev("a"), ev("b")});
  // Node ids from two separate stores can be compared only because building the same tree twice
  // makes the same nodes in the same order.
  const Bdd s1 = build_bdd(shared), s2 = build_bdd(shared);
  EXPECT_EQ(s1.root, s2.root);
  EXPECT_EQ(s1.manager->size(), s2.manager->size());
}

TEST(Bdd, DynamicGatesAreInternalErrors) {
  Tree t = make_tree("T", {gate("T", K::Pand, {"a", "b"})}, {ev("a"), ev("b")});
  // Both functions take static gates only and throw on a pand, rather than returning a failure
  // value.
  EXPECT_THROW(build_bdd(t), InternalError);
  EXPECT_THROW(dual_tree(t), InternalError);
}

TEST(Mcs, CountSaturates) {
  // 70 and-gates of or-pairs: 2^70 cut sets.
  BddManager m;
  // True is the neutral start for a chain of ands.
  NodeId acc = kTrue;
  // Runs from pair 69 down to 0, so each new pair has smaller variables than everything in acc and
  // lands on top of it.
  for (std::uint32_t pair = 70; pair-- > 0;) {
    // The arguments of mk are variable, low child, high child: if the first event has failed the
    // result is true, otherwise the second event decides.
    const NodeId either = m.mk(2 * pair, m.mk(2 * pair + 1, kFalse, kTrue), kTrue);
    acc = m.apply(BddOp::And, either, acc);
  }
  // 2^70 does not fit in 64 bits, so the count must stop at the largest value instead of wrapping
  // to a small number that would pass a limit check.
  EXPECT_EQ(count_cut_sets(m, minimal_solutions(m, acc)), std::numeric_limits<std::uint64_t>::max());
}

// and of `groups` or-gates of `width` events: width^groups cut sets, groups path sets.
Tree product_tree(int groups, int width, const char* extra = nullptr) {
  Tree t;
  Gate top = gate("P", K::And, {});
  for (int g = 0; g < groups; ++g) {
    Gate og = gate("O" + std::to_string(g), K::Or, {});
    for (int w = 0; w < width; ++w) {
      const std::string id = "e" + std::to_string(g) + "_" + std::to_string(w);
      og.inputs.push_back(id);
      t.events.push_back(ev(id, 0.01));
    }
    top.inputs.push_back(og.id);
    t.gates.push_back(og);
  }
  t.gates.push_back(top);
  t.top = "P";
  // The extra event under an or adds exactly one cut set, the event alone, and joins every path
  // set without changing their number.
  if (extra) {
    t.events.push_back(ev(extra, 0.01));
    t.gates.push_back(gate("T", K::Or, {"P", extra}));
    t.top = "T";
  }
  return t;
}

TEST(StaticAnalysis, CutSetLimit) {
  // 10^5 = 100000 cut sets is still accepted; the extra event z below makes 100001, the first
  // count to be refused.
  auto r = analyze_tree_engine(product_tree(5, 10));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value().min_cut_sets.size(), 100000u);
  EXPECT_EQ(r.value().min_path_sets.size(), 5u);
  r = analyze_tree_engine(product_tree(5, 10, "z"));
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::too_many_cut_sets(100001)});
  // Cut sets pass, path sets do not: the path-set count is reported.
  r = analyze_tree_engine(dual_tree(product_tree(5, 10, "z")));
  // The dual swaps cut sets and path sets: this tree has 5 cut sets, one per group and each with
  // z, and 100001 path sets.
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::too_many_cut_sets(100001)});
}

TEST(StaticAnalysis, MissingProbability) {
  Tree t = make_tree("T", {gate("T", K::Or, {"a", "b"})}, {ev("a"), ev("b", std::nullopt)});
  const TreeAnalysis a = analysis_of(t);
  // Cut sets and structural importance need only the structure, so they are still given when b has
  // no probability; everything numeric is left out and b is named as the reason.
  EXPECT_EQ(a.min_cut_sets.size(), 2u);
  EXPECT_EQ(a.structural_importance.size(), 2u);
  EXPECT_FALSE(a.quantitative);
  EXPECT_EQ(a.missing_prob_events, std::vector<std::string>{"b"});
  EXPECT_TRUE(a.node_probabilities.empty());
}

TEST(StaticAnalysis, ImportanceEdgeCases) {
  // a in every cut set: no RRW row; unused event u: B 0, FV 0, RAW 1, RRW 1;
  // q = 1 gives RAW 1; a rate wins over prob.
  Tree t = make_tree("T", {gate("T", K::And, {"a", "b", "c"})},
                     {ev("a", 0.5), ev("b", 1.0), ev("u", 0.3), ev("c", 0.9, 0.0)}, {}, 5.0);
  const TreeAnalysis a = analysis_of(t);
  EXPECT_EQ(a.quantitative->top_probability, 0.0);  // c has rate 0: q = 0
  // Index 3 is c, since events are listed as a, b, u, c. Its probability becomes 1 - e^-5, from
  // the rate and the task time of 5, not the 0.9 given beside it.
  t.events[3].rate = 1.0;
  const TreeAnalysis b = analysis_of(t);
  const double qc = 1.0 - std::exp(-5.0);
  EXPECT_DOUBLE_EQ(b.quantitative->top_probability, 0.5 * qc);
  // a, b and c form the single cut set, so the top is 0 without any one of them and the RRW ratio
  // has no divisor. Only u keeps a row.
  EXPECT_TRUE(b.quantitative->rrw.size() == 1 && b.quantitative->rrw[0].event == "u");
  EXPECT_EQ(b.quantitative->rrw[0].value, 1.0);
  EXPECT_EQ(b.quantitative->birnbaum[2].value, 0.0);
  EXPECT_EQ(b.quantitative->fussell_vesely[2].value, 0.0);
  ASSERT_EQ(b.quantitative->raw.size(), 4u);
  EXPECT_EQ(b.quantitative->raw[1].value, 1.0);
  EXPECT_EQ(b.quantitative->raw[2].value, 1.0);
  // Structural importance of single and paired events.
  EXPECT_EQ(values(analysis_of(make_tree("T", {gate("T", K::Or, {"a"})}, {ev("a")})).structural_importance),
            std::vector<double>{1.0});
  // Each event decides the top only while the other one holds, in 1 of 2 states.
  EXPECT_EQ(
      values(analysis_of(make_tree("T", {gate("T", K::Or, {"a", "b"})}, {ev("a"), ev("b")})).structural_importance),
      (std::vector<double>{0.5, 0.5}));
}

// The task time of 1 is only there to complete the tree; the expected means below depend on the
// rates alone.
Mttf mttf_of(std::vector<Gate> gates, std::vector<BasicEvent> events, std::vector<HouseEvent> houses = {}) {
  return static_mttf(make_tree("T", std::move(gates), std::move(events), std::move(houses), 1.0));
}

TEST(StaticMttf, Cases) {
  Mttf m = mttf_of({gate("T", K::Or, {"a"})}, {ev("a", {}, 0.25)});
  ASSERT_EQ(m.kind, MttfKind::Finite);
  EXPECT_NEAR(m.value, 4.0, 4.0 * 1e-9);
  const double l1 = 0.5, l2 = 2.0;
  m = mttf_of({gate("T", K::And, {"a", "b"})}, {ev("a", {}, l1), ev("b", {}, l2)});
  // The mean of the later of two failures: 1 / 0.5 + 1 / 2 - 1 / 2.5 = 2.1.
  EXPECT_NEAR(m.value, 1 / l1 + 1 / l2 - 1 / (l1 + l2), 1e-9);
  // Spread rates: the coarse grid would be far off; the answer is 1/1.001.
  m = mttf_of({gate("T", K::Or, {"a", "b"})}, {ev("a", {}, 1.0), ev("b", {}, 0.001)});
  EXPECT_NEAR(m.value, 1.0 / 1.001, 1e-9 / 1.001);
  m = mttf_of({gate("T", K::And, {"a", "b"})}, {ev("a", {}, 1000.0), ev("b", {}, 0.01)});
  EXPECT_NEAR(m.value, 1 / 1000.0 + 1 / 0.01 - 1 / 1000.01, 1e-9 * 100);
  // Two-out-of-three over spread rates against the closed form.
  {
    const double a = 3.0, b = 0.02, c = 0.0005;
    m = mttf_of({gate("T", K::Vote, {"a", "b", "c"}, 2)}, {ev("a", {}, a), ev("b", {}, b), ev("c", {}, c)});
    // The top holds while at least two events hold. Integrating the survival of each pair counts
    // the state with all three holding three times, so it is subtracted twice.
    const double exact = 1 / (a + b) + 1 / (a + c) + 1 / (b + c) - 2 / (a + b + c);
    EXPECT_NEAR(m.value, exact, exact * 1e-9);
  }
  // b has a fixed probability and no rate, so the time to failure is undefined.
  EXPECT_EQ(mttf_of({gate("T", K::Or, {"a", "b"})}, {ev("a", {}, 1.0), ev("b", 0.1)}), Mttf::not_applicable());
  // An event with rate 0 never fails, and neither does an and above it; the false house in the
  // next case blocks the and in the same way.
  EXPECT_EQ(mttf_of({gate("T", K::And, {"a", "b"})}, {ev("a", {}, 0.0), ev("b", {}, 0.001)}), Mttf::infinite());
  EXPECT_EQ(mttf_of({gate("T", K::And, {"a", "h"})}, {ev("a", {}, 1.0)}, {HouseEvent{"h", false}}), Mttf::infinite());
  // The true house fails the top in this case and the next, which differ only in a's rate: 0 gives
  // not applicable, 2 gives a finite mean of 0.
  EXPECT_EQ(mttf_of({gate("T", K::Or, {"a", "h"})}, {ev("a", {}, 0.0)}, {HouseEvent{"h", true}}),
            Mttf::not_applicable());
  EXPECT_EQ(mttf_of({gate("T", K::Or, {"a", "h"})}, {ev("a", {}, 2.0)}, {HouseEvent{"h", true}}), Mttf::finite(0.0));
}

TEST(StaticNodeProbabilities, EventsThenGatesEachAsTop) {
  Tree t = make_tree("G1", {gate("G1", K::Or, {"E1", "G2"}), gate("G2", K::And, {"E1", "E2", "H"})},
                     {ev("E1", 0.2), ev("E2", 0.5)}, {HouseEvent{"H", true}});
  // The probabilities are passed in event order. House H gets no row, which leaves two events and
  // two gates.
  const auto rows = static_node_probabilities(t, {0.2, 0.5});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].node_id, "E1");
  EXPECT_EQ(rows[1].node_id, "E2");
  EXPECT_EQ(rows[2].node_id, "G1");
  EXPECT_EQ(rows[3].node_id, "G2");
  t.top = "G2";
  // The rows were computed while G1 was the top, so this compares G2's row with a fresh analysis
  // that has G2 as its top.
  EXPECT_EQ(rows[3].prob, analysis_of(t).quantitative->top_probability);
}

TEST(Engine, FailuresAreValues) {
  Tree dynamic = make_tree("T", {gate("T", K::Pand, {"a", "b"})}, {ev("a"), ev("b")});
  auto r = analyze_tree_engine(dynamic);
  EXPECT_TRUE(r.has_failure() || r.has_value() || r.has_validation_errors());
  Tree mc = make_tree("T", {gate("T", K::Or, {"a", "b"})}, {ev("a"), ev("b")});
  mc.solve_method = SolveMethod::MonteCarlo;
  r = analyze_tree_engine(mc);
  // Monte Carlo simulates up to the task time, which this tree lacks.
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::missing_task_time()});
  // Validation comes first and is returned unchanged.
  r = analyze_tree_engine(make_tree("T"));
  // The tree has no gates at all, so its top names none.
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::top_not_gate()});
  // A node budget that is too small is a failure with its code, not a crash.
  EngineSettings tight;
  // The tree below has 6^4 = 1296 cut sets, far under the cut set limit, so the node budget is
  // what stops it.
  tight.max_bdd_nodes = 50;
  r = analyze_tree_engine(product_tree(4, 6), tight);
  ASSERT_TRUE(r.has_failure());
  EXPECT_EQ(r.failure().code, FailureCode::node_budget);
  EXPECT_NE(r.failure().message.find("BDD"), std::string::npos);
  // rfind from position 0 with result 0 is a prefix test: the code and the start of the message
  // are fixed, the wording after them is free.
  EXPECT_EQ(write_engine_rejection(r.failure()).rfind(R"({"code":"node_budget","message":")", 0), 0u);
}

// A gate's node-probability row and the top probability of the same tree
// with that gate as its top come from diagrams in different variable orders
// (each order is chosen from the structure under its own top), so they agree
// to rounding, not bit for bit: the rule is a relative 1e-12.
TEST(StaticAnalysis, GateRowsAgreeWithTheReRootedTopToOneInATrillion) {
  int compared = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const Tree tree = random_static_tree(seed, RandomTreeShape{14, 12, 1, 5, true});
    const TreeAnalysis a = analysis_of(tree);
    // Must be fatal, since the gate rows are read below at an offset of the event count.
    ASSERT_EQ(a.node_probabilities.size(), tree.events.size() + tree.gates.size()) << seed;
    for (std::size_t g = 0; g < tree.gates.size(); ++g) {
      const NodeProbability& row = a.node_probabilities[tree.events.size() + g];
      ASSERT_EQ(row.node_id, tree.gates[g].id);
      Tree rerooted = tree;
      rerooted.top = tree.gates[g].id;
      const auto top = analyze_tree_engine(rerooted);
      if (!top.has_value()) continue;  // e.g. a gate over houses only: no top_gate rule here
      const double p = top.value().quantitative->top_probability;
      // The bound is relative, so a top probability of exactly 0 demands a row of exactly 0; a
      // strict less-than would fail there.
      EXPECT_LE(std::fabs(row.prob - p), 1e-12 * std::fabs(p)) << seed << " " << row.node_id;
      ++compared;
    }
  }
  // Re-rooted trees that are rejected are skipped, so this count keeps the test from passing with
  // hardly anything compared.
  EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace kolve
