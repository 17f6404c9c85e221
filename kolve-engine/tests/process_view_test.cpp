// The derivation view: the static and dynamic variants, the reasons why no
// derivation is shown, and the JSON form.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "kolve/process.hpp"
#include "markov_test_support.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;
using K = GateKind;
using Ids = std::vector<std::string>;

BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = {}) {
  return BasicEvent{std::move(id), std::nullopt, rate, dormancy};
}

ProcessView view_of(const Tree& tree) { return value_or_fail(analyze_process_engine(tree)); }

std::string reason_of(const Tree& tree) {
  const ProcessView v = view_of(tree);
  const auto* n = std::get_if<ProcessNotAvailable>(&v.view);
  return n ? n->reason : std::string("(a view)");
}

StaticProcessView static_view_of(const Tree& tree) {
  const ProcessView v = view_of(tree);
  if (const auto* s = std::get_if<StaticProcessView>(&v.view)) return *s;
  ADD_FAILURE() << "not a static view: " << write_process_view(v);
  return {};
}

DynamicProcessView dynamic_view_of(const Tree& tree) {
  const ProcessView v = view_of(tree);
  if (const auto* d = std::get_if<DynamicProcessView>(&v.view)) return *d;
  ADD_FAILURE() << "not a dynamic view: " << write_process_view(v);
  return {};
}

Tree seventeen_spares() {
  std::vector<Gate> gates{gate("T", K::Or, {})};
  std::vector<BasicEvent> events;
  for (int i = 0; i < 17; ++i) {
    gates.push_back(gate(numbered("S", i), K::Spare, {numbered("p", i), numbered("q", i)}));
    gates[0].inputs.push_back(numbered("S", i));
    events.push_back(rated(numbered("p", i), 1.0));
    events.push_back(rated(numbered("q", i), 1.0, 0.5));
  }
  return make_tree("T", gates, events, {}, 1.0);
}

TEST(ProcessView, ReasonsWithoutDerivation) {
  Tree stat = make_tree("T", {gate("T", K::Or, {"a", "b"})}, {ev("a", 0.1), ev("b", std::nullopt)}, {}, 1.0);
  Tree dyn = make_tree("T", {gate("T", K::Pand, {"a", "b"})}, {ev("a", 0.1), ev("b", std::nullopt)}, {}, 1.0);
  EXPECT_EQ(reason_of(stat), "有基本事件未设概率，无法求解");
  EXPECT_EQ(reason_of(dyn), "有基本事件未设概率，无法求解");
  stat.solve_method = SolveMethod::MonteCarlo;
  dyn.solve_method = SolveMethod::MonteCarlo;
  EXPECT_EQ(reason_of(stat), "本次采用蒙特卡洛（轨迹采样）求解，无解析割集推导；切换到精确/自动求解可查看。");
  EXPECT_EQ(reason_of(dyn), "本次采用蒙特卡洛（轨迹采样）求解，无解析 CTMC 过程；切换到精确/自动求解可查看。");

  Tree spares = seventeen_spares();
  EXPECT_EQ(reason_of(spares), "状态过多，改用蒙特卡洛近似，无解析过程");
  // More than 4096 reachable states: 13 events under an and with an fdep.
  std::vector<std::string> ids;
  std::vector<BasicEvent> events;
  for (int i = 0; i < 13; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(rated(ids.back(), 1.0));
  }
  const Tree large = make_tree("T", {gate("T", K::And, ids), gate("F", K::Fdep, {"e0", "e1"})}, events, {}, 1.0);
  EXPECT_EQ(reason_of(large), "状态过多，改用蒙特卡洛近似，无解析过程");
  // exact never falls back to Monte Carlo, so its text does not say so.
  spares.solve_method = SolveMethod::Exact;
  EXPECT_EQ(reason_of(spares), kProcessTooManyStatesExact);
  EXPECT_EQ(std::string(kProcessTooManyStatesExact).find("蒙特卡洛"), std::string::npos);

  // Validation comes first; a dynamic tree needs a task time.
  EXPECT_TRUE(analyze_process_engine(make_tree("T")).has_validation_errors());
  Tree timeless = make_tree("T", {gate("T", K::Pand, {"a", "b"})}, {ev("a", 0.1), ev("b", 0.2)});
  auto r = analyze_process_engine(timeless);
  ASSERT_TRUE(r.has_validation_errors());
  EXPECT_EQ(r.validation_errors(), ValidationErrors{ValidationError::missing_task_time()});
}

TEST(ProcessView, StaticRowsAndBounds) {
  const Tree tree =
      make_tree("T", {gate("T", K::Or, {"G", "H"}), gate("G", K::And, {"a", "b"}), gate("H", K::And, {"c", "d"})},
                {BasicEvent{"a", 0.5, 0.001, {}}, ev("b", 0.2), ev("c", 0.2), ev("d", 0.2)}, {}, 100.0);
  const StaticProcessView v = static_view_of(tree);
  ASSERT_EQ(v.event_probs.size(), 4u);
  EXPECT_EQ(v.event_probs[0].rate, 0.001);
  EXPECT_FALSE(v.event_probs[0].prob_input);
  EXPECT_EQ(v.event_probs[0].q, 1.0 - std::exp(-0.001 * 100.0));
  EXPECT_EQ(v.event_probs[1].prob_input, 0.2);
  EXPECT_FALSE(v.event_probs[1].rate);
  ASSERT_EQ(v.cut_sets.size(), 2u);
  // {c, d} (0.04) outweighs {a, b} (about 0.019).
  EXPECT_EQ(v.cut_sets[0].events, (Ids{"c", "d"}));
  EXPECT_EQ(v.cut_sets[1].events, (Ids{"a", "b"}));
  const double pab = v.event_probs[0].q * 0.2;
  const double pcd = 0.2 * 0.2;
  EXPECT_EQ(v.cut_sets[1].probability, pab);
  EXPECT_EQ(v.top_rare_event, pab + pcd);
  EXPECT_NEAR(v.top_upper_bound, pab + pcd - pab * pcd, 1e-15);
  EXPECT_LE(v.top_upper_bound, v.top_rare_event);
  EXPECT_NEAR(v.top_exact, pab + pcd - pab * pcd, 1e-15);
  EXPECT_NEAR(v.cut_sets[0].contribution + v.cut_sets[1].contribution, 1.0, 1e-15);
  EXPECT_EQ(v.task_time, 100.0);
  EXPECT_EQ(v.mttf, Mttf::not_applicable());
  EXPECT_EQ(v.method, "BDD 精确 + 割集近似对照");

  // Equal probabilities keep the size-then-names order.
  const Tree ties = make_tree("T", {gate("T", K::Or, {"y", "x"})}, {ev("y", 0.3), ev("x", 0.3)});
  const StaticProcessView t = static_view_of(ties);
  ASSERT_EQ(t.cut_sets.size(), 2u);
  EXPECT_EQ(t.cut_sets[0].events, Ids{"x"});
  EXPECT_FALSE(t.task_time);  // no task time: the view still exists
  EXPECT_EQ(t.event_probs[0].q, 0.3);
}

TEST(ProcessView, StaticTopThatNeverOrAlwaysOccurs) {
  const Tree never = make_tree("T", {gate("T", K::And, {"a", "h"})}, {ev("a", 0.3)}, {HouseEvent{"h", false}});
  const StaticProcessView n = static_view_of(never);
  EXPECT_TRUE(n.cut_sets.empty());
  EXPECT_EQ(n.top_rare_event, 0.0);
  EXPECT_TRUE(std::signbit(n.top_rare_event));
  EXPECT_EQ(n.top_upper_bound, 0.0);
  EXPECT_EQ(n.top_exact, 0.0);

  const Tree always = make_tree("T", {gate("T", K::Or, {"a", "h"})}, {ev("a", 0.3)}, {HouseEvent{"h", true}});
  const StaticProcessView a = static_view_of(always);
  ASSERT_EQ(a.cut_sets.size(), 1u);
  EXPECT_TRUE(a.cut_sets[0].events.empty());
  EXPECT_EQ(a.cut_sets[0].probability, 1.0);
  EXPECT_EQ(a.cut_sets[0].contribution, 1.0);
  EXPECT_EQ(a.top_exact, 1.0);
  EXPECT_EQ(a.top_rare_event, 1.0);
  EXPECT_EQ(a.top_upper_bound, 1.0);
}

TEST(ProcessView, CutSetLimit) {
  // and(or of 10, or of 100, or of 100): 100000 cut sets; or-ed with one
  // more event, 100001.
  auto product = [](bool extra) {
    std::vector<Gate> gates{gate("T", K::Or, {"A"}), gate("A", K::And, {"X", "Y", "Z"})};
    std::vector<BasicEvent> events;
    const std::pair<const char*, int> factors[] = {{"X", 10}, {"Y", 100}, {"Z", 100}};
    for (const auto& [name, width] : factors) {
      Gate g = gate(name, K::Or, {});
      for (int i = 0; i < width; ++i) {
        g.inputs.push_back(numbered(name, i));
        events.push_back(ev(g.inputs.back(), 0.01));
      }
      gates.push_back(g);
    }
    if (extra) {
      gates[0].inputs.push_back("single");
      events.push_back(ev("single", 0.01));
    }
    return make_tree("T", gates, events);
  };
  EXPECT_EQ(reason_of(product(true)), "割集过多（100001），无法展示推导");
  {
    // 600^7 cut sets: past what the count holds, so only a lower bound is said.
    std::vector<Gate> gates{gate("T", K::And, {})};
    std::vector<BasicEvent> events;
    for (int f = 0; f < 7; ++f) {
      const std::string name = "F" + std::to_string(f);
      gates[0].inputs.push_back(name);
      Gate g = gate(name, K::Or, {});
      for (int i = 0; i < 600; ++i) {
        g.inputs.push_back(numbered((name + "_").c_str(), i));
        events.push_back(ev(g.inputs.back(), 0.01));
      }
      gates.push_back(g);
    }
    EXPECT_EQ(reason_of(make_tree("T", gates, events)), "割集过多（超过 1.8×10¹⁹ 个），无法展示推导");
  }
  const StaticProcessView v = static_view_of(product(false));
  EXPECT_EQ(v.cut_sets.size(), 100000u);
  double sum = 0.0;
  for (const CutSetRow& row : v.cut_sets) sum += row.contribution;
  EXPECT_NEAR(sum, 1.0, 1e-9);
}

// vote k of n over rated events, or-ed with j more events, and an fdep whose
// trigger never fails (to make the tree dynamic without changing the chain):
// (j + 1) * (states with fewer than k failed) + C(n, k) states.
Tree vote_chain(int n, int k, int j) {
  Gate v = gate("V", K::Vote, {}, static_cast<std::uint32_t>(k));
  Gate t = gate("T", K::Or, {"V"});
  std::vector<BasicEvent> events;
  for (int i = 0; i < n; ++i) {
    v.inputs.push_back(numbered("e", i));
    events.push_back(rated(v.inputs.back(), 0.1));
  }
  for (int i = 0; i < j; ++i) {
    t.inputs.push_back(numbered("x", i));
    events.push_back(rated(t.inputs.back(), 0.1));
  }
  return make_tree("T", {t, v, gate("F", K::Fdep, {"never", "e0"})}, events, {HouseEvent{"never", false}}, 1.0);
}

TEST(ProcessView, DynamicStatesAndTruncation) {
  const DynamicProcessView full = dynamic_view_of(vote_chain(11, 3, 4));
  ASSERT_EQ(full.total_states, 500u);
  EXPECT_FALSE(full.truncated);
  EXPECT_EQ(full.states.size(), 500u);

  const Tree big = vote_chain(24, 2, 8);
  const DynamicProcessView v = dynamic_view_of(big);
  ASSERT_EQ(v.total_states, 501u);
  EXPECT_TRUE(v.truncated);
  ASSERT_EQ(v.states.size(), 500u);
  EXPECT_EQ(v.states.back().index, 499u);
  for (const TransitionRow& t : v.transitions) {
    EXPECT_LT(t.from, 500u);
    EXPECT_LT(t.to, 500u);
  }
  std::uint64_t counted = 0, out = 0;
  for (const LevelRow& l : v.levels) {
    counted += l.states;
    out += l.out_transitions;
  }
  EXPECT_EQ(counted, 501u);
  EXPECT_GT(out, v.transitions.size());
  // 32 events of rate 0.1 can fail in the initial state.
  EXPECT_NEAR(v.lambda, 3.2, 1e-12);
  EXPECT_EQ(v.levels[0].failed_count, 0u);
  EXPECT_EQ(v.levels[0].states, 1u);
  EXPECT_EQ(v.levels[0].out_transitions, 32u);
  EXPECT_TRUE(v.states[0].is_initial);
  EXPECT_FALSE(v.states[1].is_initial);
  auto exact = ctmc_top_probability(big);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(v.top_probability, exact.value());
  EXPECT_EQ(v.method, "整树 CTMC + uniformization（Fox-Glynn）");
}

TEST(ProcessView, DynamicSmallChain) {
  const DynamicProcessView v = dynamic_view_of(load_dft("pand", 1.0));
  // Nothing failed; B; C; B then C (failed); C then B (the pand can no
  // longer fail, and nothing else can fail).
  ASSERT_EQ(v.total_states, 5u);
  EXPECT_EQ(v.states[1].failed_events, Ids{"B"});
  EXPECT_EQ(v.states[2].failed_events, Ids{"C"});
  EXPECT_TRUE(v.states[3].is_top_failed && v.states[3].is_absorbing);
  EXPECT_TRUE(!v.states[4].is_top_failed && v.states[4].is_absorbing);
  EXPECT_EQ(v.states[4].failed_events, (Ids{"B", "C"}));
  ASSERT_EQ(v.transitions.size(), 4u);
  EXPECT_EQ(v.transitions[0].event, "B");
  EXPECT_EQ(v.transitions[0].rate, 0.4);
  EXPECT_EQ(v.lambda, 0.8);
  EXPECT_EQ(v.task_time, 1.0);
  EXPECT_TRUE(near_relative(v.top_probability, 0.05434443602, 1e-9));

  // A top that has failed from the start: one state, no transitions.
  const Tree failed = make_tree("T", {gate("T", K::Or, {"a", "P"}), gate("P", K::Pand, {"b", "c"})},
                                {ev("a", 1.0), rated("b", 1.0), rated("c", 1.0)}, {}, 1.0);
  const DynamicProcessView f = dynamic_view_of(failed);
  ASSERT_EQ(f.states.size(), 1u);
  EXPECT_TRUE(f.states[0].is_initial && f.states[0].is_top_failed && f.states[0].is_absorbing);
  EXPECT_TRUE(f.transitions.empty());
  EXPECT_EQ(f.lambda, 0.0);
}

TEST(ProcessView, JsonForms) {
  const nlohmann::json na =
      nlohmann::json::parse(write_process_view(ProcessView{ProcessNotAvailable{"x", "missing_prob"}}));
  EXPECT_EQ(na, nlohmann::json::parse(R"({"kind":"not_available","reason":"x","code":"missing_prob"})"));

  const std::string s = write_process_view(view_of(make_tree("T", {gate("T", K::Or, {"a"})}, {ev("a", 0.25)})));
  EXPECT_EQ(s, R"({"kind":"static","event_probs":[{"id":"a","rate":null,"prob_input":0.25,"q":0.25}],)"
               R"("cut_sets":[{"events":["a"],"probability":0.25,"contribution":1.0}],"task_time":null,)"
               R"("top_exact":0.25,"top_rare_event":0.25,"top_upper_bound":0.25,"mttf":{"kind":"not_applicable"},)"
               R"("method":"BDD 精确 + 割集近似对照"})");

  const std::string d = write_process_view(view_of(load_dft("pand", 1.0)));
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(d);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Ids{"kind", "states", "transitions", "lambda", "task_time", "top_probability", "mttf",
                       "total_states", "truncated", "levels", "method"}));
  EXPECT_EQ(j["states"][0].dump(),
            R"({"index":0,"failed_events":[],"is_initial":true,"is_top_failed":false,"is_absorbing":false})");
  EXPECT_EQ(j["transitions"][0].dump(), R"({"from":0,"to":1,"event":"B","rate":0.4})");
  EXPECT_EQ(j["levels"][0].dump(), R"({"failed_count":0,"states":1,"top_failed_states":0,"out_transitions":2})");
  EXPECT_EQ(j["mttf"]["kind"], "infinite");
}

// Many cut sets of small probability: the upper bound stays below their sum
// and close to the exact union, where the product of the complements would
// keep only the digits of its rounding.
TEST(ProcessView, UpperBoundNeverAboveTheRareEventSum) {
  const struct {
    std::size_t sets;
    double low, high;
  } cases[] = {{16704, 1e-16, 3e-15}, {2000, 1e-12, 1e-11}, {300, 1e-4, 1e-3}, {1, 0.25, 0.25}, {3, 0.6, 0.9}};
  for (const auto& c : cases) {
    std::vector<double> p;
    double sum = -0.0;
    long double complement = 1.0L;
    for (std::size_t i = 0; i < c.sets; ++i) {
      const double x = c.low + (c.high - c.low) * static_cast<double>((i * 7919) % 1000) / 999.0;
      p.push_back(x);
      sum = sum + x;
      complement *= 1.0L - static_cast<long double>(x);
    }
    const double bound = min_cut_upper_bound(p, sum);
    EXPECT_LE(bound, sum) << c.sets;
    EXPECT_GE(bound, 0.0) << c.sets;
    // The union of independent sets, by a product in long double where it
    // holds the digits (small sets: by the exact second-order sum).
    double exact;
    if (c.high < 1e-9) {
      long double s1 = 0.0L, s2 = 0.0L;
      for (double x : p) {
        s2 += s1 * x;
        s1 += x;
      }
      exact = static_cast<double>(s1 - s2);
    } else {
      exact = static_cast<double>(1.0L - complement);
    }
    EXPECT_NEAR(bound / exact, 1.0, 1e-11) << c.sets;
  }
  EXPECT_EQ(min_cut_upper_bound({}, -0.0), 0.0);
  EXPECT_EQ(min_cut_upper_bound({1.0, 0.5}, 1.5), 1.0);
  EXPECT_EQ(min_cut_upper_bound({0.25}, 0.25), 0.25);
}

TEST(ProcessView, UpperBoundOfATreeWithManySmallCutSets) {
  std::vector<Gate> gates{gate("T", K::Or, {})};
  std::vector<BasicEvent> events;
  for (int i = 0; i < 3000; ++i) {
    gates[0].inputs.push_back(numbered("G", i));
    gates.push_back(gate(numbered("G", i), K::And, {numbered("a", i), numbered("b", i)}));
    events.push_back(ev(numbered("a", i), 1e-6 * (1.0 + (i % 17) / 16.0)));
    events.push_back(ev(numbered("b", i), 3e-6 * (1.0 + (i % 5) / 4.0)));
  }
  const StaticProcessView v = static_view_of(make_tree("T", gates, events));
  ASSERT_EQ(v.cut_sets.size(), 3000u);
  EXPECT_LE(v.top_upper_bound, v.top_rare_event);
  // Independent sets: the bound is the exact top probability.
  EXPECT_NEAR(v.top_upper_bound / v.top_exact, 1.0, 1e-12);
}

// A chain too stiff for uniformization under the automatic method: the tree
// analysis and the curve turn to Monte Carlo, the derivation says so.
TEST(ProcessView, StiffChainUnderAutoAnswersWithTheReason) {
  Tree tree = make_tree("T", {gate("T", K::Pand, {"a", "b"})}, {rated("a", 1e7), rated("b", 1e7)}, {}, 1.0);
  EXPECT_EQ(reason_of(tree), kProcessStiffChain);
  EXPECT_EQ(nlohmann::json::parse(write_process_view(analyze_process_engine(tree).value()))["code"], "stiff_chain");
  tree.solve_method = SolveMethod::Exact;
  const auto exact = analyze_process_engine(tree);
  ASSERT_TRUE(exact.has_failure());
  EXPECT_TRUE(exact.failure().stiff_chain);
  tree.solve_method = SolveMethod::Auto;
  const auto analysed = analyze_tree_engine(tree);
  ASSERT_TRUE(analysed.has_value());
  EXPECT_TRUE(analysed.value().quantitative->top_probability_std_error.has_value());  // Monte Carlo
}

// Stiff only past top failure: the top, MTTF, curve and derivation are
// exact; the node probabilities, which explore the whole chain, stay empty,
// under the automatic and the exact method alike.
TEST(ProcessView, ChainStiffOnlyPastTopFailureKeepsTheAnalysis) {
  Tree tree = make_tree("T", {gate("T", K::Or, {"P"}), gate("S", K::Spare, {"P", "Q"})},
                        {rated("P", 1.0), rated("Q", 1e7)}, {}, 1.0);
  for (SolveMethod method : {SolveMethod::Auto, SolveMethod::Exact}) {
    SCOPED_TRACE(static_cast<int>(method));
    tree.solve_method = method;
    const auto analysed = analyze_tree_engine(tree);
    ASSERT_TRUE(analysed.has_value()) << (analysed.has_failure() ? analysed.failure().message : "");
    const TreeAnalysis& a = analysed.value();
    ASSERT_TRUE(a.quantitative);
    EXPECT_FALSE(a.quantitative->top_probability_std_error.has_value());  // the chain, not Monte Carlo
    EXPECT_NEAR(a.quantitative->top_probability, 1.0 - std::exp(-1.0), 1e-9);
    // The top fails with P alone, at rate 1: a mean time of 1.
    ASSERT_EQ(a.quantitative->mttf.kind, MttfKind::Finite);
    EXPECT_NEAR(a.quantitative->mttf.value, 1.0, 1e-9);
    EXPECT_TRUE(a.node_probabilities.empty());
    const auto curve = analyze_curve_engine(tree, 10);
    ASSERT_TRUE(curve.has_value());
    EXPECT_NEAR(curve.value().back().unreliability, 1.0 - std::exp(-1.0), 1e-9);
    EXPECT_NO_FATAL_FAILURE(dynamic_view_of(tree));
  }
}

}  // namespace
}  // namespace kolve
