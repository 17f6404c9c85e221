// The compiled graph and its passes, each on its own: house constants,
// modules, and the set counts read off the structure (against the diagram's).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "kolve/analyze.hpp"
#include "kolve/build.hpp"
#include "kolve/checked_tree.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/mcs.hpp"
#include "kolve/process.hpp"
#include "kolve/variable_order.hpp"
#include "random_trees.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using testing::ev;
using testing::gate;
using testing::make_tree;
using K = GateKind;

std::vector<BasicEvent> events_named(const std::vector<std::string>& ids) {
  std::vector<BasicEvent> out;
  for (const std::string& id : ids) out.push_back(ev(id, 0.01));
  return out;
}

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(CompiledTree, InputsAsIndicesWithHousesAsConstants) {
  const Tree tree = make_tree("T", {gate("T", K::Or, {"b", "G", "on", "a"}), gate("G", K::Vote, {"a", "off", "b"}, 2)},
                              events_named({"a", "b"}), {{"on", true}, {"off", false}});
  const CompiledTree g = compile_tree(tree);
  EXPECT_EQ(g.events, 2u);
  EXPECT_EQ(g.gates, 2u);
  EXPECT_EQ(g.top, 2u);
  EXPECT_EQ(g.inputs, (std::vector<GraphNode>{1, 3, kGraphTrue, 0, 0, kGraphFalse, 1}));
  EXPECT_EQ(g.first_input, (std::vector<std::uint32_t>{0, 4, 7}));
  EXPECT_EQ(g.k[1], 2u);
}

void expect_same_graph(const CompiledTree& a, const CompiledTree& b) {
  EXPECT_EQ(a.events, b.events);
  EXPECT_EQ(a.gates, b.gates);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.k, b.k);
  EXPECT_EQ(a.first_input, b.first_input);
  EXPECT_EQ(a.inputs, b.inputs);
  EXPECT_EQ(a.top, b.top);
}

// Validation leaves the graph it resolved: the same as compiling the tree,
// dynamic gates and houses included; an invalid tree leaves no graph.
TEST(CompiledTree, CheckedTreeCarriesTheGraphOfAValidTreeOnly) {
  const Tree dynamic = make_tree(
      "T",
      {gate("T", K::Or, {"P", "S", "h"}), gate("P", K::Pand, {"b", "a", "G"}), gate("G", K::Vote, {"a", "b", "c"}, 2),
       gate("S", K::Spare, {"c", "d"}), gate("F", K::Fdep, {"G", "d", "a"})},
      events_named({"a", "b", "c", "d"}), {{"h", false}});
  const CheckedTree checked = check_tree(dynamic);
  EXPECT_TRUE(checked.errors.empty());
  expect_same_graph(checked.graph, compile_tree(dynamic));
  EXPECT_EQ(checked.graph.inputs[checked.graph.first_input[1]], 1u);  // pand inputs in list order
  EXPECT_EQ(checked.graph.inputs[checked.graph.first_input[4]], 6u);  // the fdep trigger first
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{12, 9, 2, 4, true});
    const CheckedTree random = check_tree(tree);
    ASSERT_TRUE(random.errors.empty()) << "seed " << seed;
    expect_same_graph(random.graph, compile_tree(tree));
  }
  Tree invalid = dynamic;
  invalid.gates[0].inputs.push_back("nothing");
  const CheckedTree refused = check_tree(invalid);
  EXPECT_EQ(refused.errors, validate(invalid));
  EXPECT_EQ(refused.errors, (ValidationErrors{ValidationError::unknown_ref("T", "nothing")}));
  EXPECT_EQ(refused.graph.size(), 0u);
}

// The graph with its events renumbered is the graph of the tree with its
// events listed in that order.
TEST(CompiledTree, EventOrderRenumbersTheGraphAsItReordersTheTree) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{12, 9, 2, 4, true});
    // Reversed and rotated: no permutation of its own inverse.
    std::vector<std::uint32_t> order(tree.events.size());
    std::iota(order.rbegin(), order.rend(), 0u);
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(seed % order.size()), order.end());
    expect_same_graph(with_event_order(compile_tree(tree), order), compile_tree(with_event_order(tree, order)));
  }
}

TEST(CompiledTree, HouseConstantsCarriedUp) {
  struct Case {
    GateKind kind;
    std::uint32_t k;
    std::vector<std::string> inputs;
    GraphConstant expected;
  };
  // "on" and "off" are houses; C is an and over "off", so constantly false.
  const std::vector<Case> cases{
      {K::Or, 0, {"a", "on"}, GraphConstant::True},          {K::Or, 0, {"off", "C"}, GraphConstant::False},
      {K::Or, 0, {"a", "off"}, GraphConstant::None},         {K::And, 0, {"a", "C"}, GraphConstant::False},
      {K::And, 0, {"on", "on"}, GraphConstant::True},        {K::Inhibit, 0, {"on", "a"}, GraphConstant::None},
      {K::Vote, 2, {"on", "on", "a"}, GraphConstant::True},  {K::Vote, 2, {"off", "C", "a"}, GraphConstant::False},
      {K::Vote, 2, {"on", "a", "off"}, GraphConstant::None},
  };
  for (const Case& c : cases) {
    const Tree tree = make_tree("T", {gate("T", c.kind, c.inputs, c.k), gate("C", K::And, {"a", "off"})},
                                events_named({"a"}), {{"on", true}, {"off", false}});
    const std::vector<GraphConstant> constants = gate_constants(compile_tree(tree));
    EXPECT_EQ(constants[0], c.expected) << static_cast<int>(c.kind) << " " << c.inputs[0] << "," << c.inputs[1];
    EXPECT_EQ(constants[1], GraphConstant::False);
  }
}

TEST(CompiledTree, ModulesOfASmallTree) {
  // G1 stands alone; G4 is used by G2 and G3, yet shares nothing itself;
  // G2 and G3 share G4, G5 shares h with the top; Z is not reached.
  const Tree tree =
      make_tree("T",
                {gate("T", K::And, {"G1", "G2", "G3", "G5", "h"}), gate("G1", K::Or, {"a", "b"}),
                 gate("G2", K::Or, {"c", "G4"}), gate("G3", K::Or, {"d", "G4"}), gate("G4", K::And, {"e", "f"}),
                 gate("G5", K::Or, {"g", "h"}), gate("Z", K::Or, {"a", "b"})},
                events_named({"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(find_modules(compile_tree(tree)), (std::vector<bool>{true, true, false, false, true, false, false}));
}

// Modules by their definition: every node below the gate is reached only
// through nodes below it (constant gates and houses left out).
std::vector<bool> modules_by_definition(const CompiledTree& g) {
  const std::vector<GraphConstant> constant = gate_constants(g);
  const auto counted = [&](GraphNode n) {
    return n < g.events || (g.is_gate(n) && constant[g.gate_of(n)] == GraphConstant::None);
  };
  const auto below = [&](GraphNode from) {
    std::set<GraphNode> seen;
    std::vector<GraphNode> stack{from};
    while (!stack.empty()) {
      const GraphNode n = stack.back();
      stack.pop_back();
      if (!g.is_gate(n)) continue;
      for (std::uint32_t i = g.first_input[g.gate_of(n)]; i < g.first_input[g.gate_of(n) + 1]; ++i)
        if (counted(g.inputs[i]) && seen.insert(g.inputs[i]).second) stack.push_back(g.inputs[i]);
    }
    return seen;
  };
  std::vector<bool> module(g.gates, false);
  if (!counted(g.top)) return module;
  std::set<GraphNode> reached = below(g.top);
  reached.insert(g.top);
  for (std::uint32_t j = 0; j < g.gates; ++j) {
    const GraphNode self = g.events + j;
    if (!reached.count(self) || !counted(self)) continue;
    const std::set<GraphNode> inside = below(self);
    bool alone = !inside.count(self);
    for (GraphNode p : reached) {
      if (!g.is_gate(p) || p == self || inside.count(p)) continue;
      for (std::uint32_t i = g.first_input[g.gate_of(p)]; i < g.first_input[g.gate_of(p) + 1]; ++i)
        if (inside.count(g.inputs[i])) alone = false;
    }
    module[j] = alone;
  }
  return module;
}

TEST(CompiledTree, ModulesAgreeWithTheirDefinitionOnRandomTrees) {
  int found = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{10, 9, 2, 4, true});
    const CompiledTree g = compile_tree(tree);
    const std::vector<bool> modules = find_modules(g);
    ASSERT_EQ(modules, modules_by_definition(g)) << "seed " << seed;
    for (std::uint32_t j = 0; j < g.gates; ++j) found += modules[j] && g.events + j != g.top;
  }
  EXPECT_GT(found, 100);  // the trees have modules below the top to find
}

std::uint64_t diagram_count(const Tree& tree, bool dual) {
  Bdd bdd = build_bdd(tree);
  const NodeId family =
      dual ? minimal_dual_solutions(*bdd.manager, bdd.root) : minimal_solutions(*bdd.manager, bdd.root);
  return count_cut_sets(*bdd.manager, family);
}

TEST(CompiledTree, StructuralCountsEqualTheDiagramsOnRandomTrees) {
  int counted = 0, by_module_diagram = 0;
  for (std::uint64_t seed = 1; seed <= 400; ++seed) {
    const Tree tree = testing::random_static_tree(seed, testing::RandomTreeShape{9, 8, 1, 4, seed % 2 == 0});
    const CompiledTree g = compile_tree(tree);
    for (bool dual : {false, true}) {
      const auto count = decomposed_set_count(g, dual, [&](std::uint32_t j) -> std::optional<std::uint64_t> {
        ++by_module_diagram;
        Tree below = tree;
        below.top = tree.gates[j].id;
        return diagram_count(below, dual);
      });
      // The sharing-free counts bound every gate's own from above.
      const std::vector<std::uint64_t> bound = sharing_free_counts(g, dual);
      for (std::uint32_t j = 0; j < g.gates; ++j) {
        Tree below = tree;
        below.top = tree.gates[j].id;
        ASSERT_GE(bound[j], diagram_count(below, dual)) << "seed " << seed << " gate " << j;
      }
      if (!count) continue;
      ++counted;
      ASSERT_EQ(*count, diagram_count(tree, dual)) << "seed " << seed << (dual ? " (path sets)" : "");
    }
  }
  EXPECT_GT(counted, 200);
  EXPECT_GT(by_module_diagram, 20);
}

// Trees of 10^9 sets whose diagrams would pass a small work budget: the
// answer is the count, by the structure, not the budget's text.
TEST(CompiledTree, TooManySetsToldByTheStructureWithTheirCount) {
  EngineSettings settings;
  settings.max_bdd_steps = 2000;
  // An and of three ors of 1200 events each: 1200^3 cut sets.
  std::vector<Gate> gates{gate("T", K::And, {"A", "B", "C"})};
  std::vector<std::string> all;
  for (const char* g : {"A", "B", "C"}) {
    const std::vector<std::string> ids = numbered(std::string(g) + "e", 0, 1200);
    gates.push_back(gate(g, K::Or, ids));
    all.insert(all.end(), ids.begin(), ids.end());
  }
  const Tree product = make_tree("T", gates, events_named(all));
  auto cuts = analyze_tree_engine(product, settings);
  ASSERT_TRUE(cuts.has_validation_errors()) << (cuts.has_failure() ? cuts.failure().message : "");
  EXPECT_EQ(cuts.validation_errors(), ValidationErrors{ValidationError::too_many_cut_sets(1728000000u)});
  // The derivation view gives the same count as its reason.
  auto view = analyze_process_engine(product, settings);
  ASSERT_TRUE(view.has_value()) << (view.has_failure() ? view.failure().message : "");
  const auto* refused = std::get_if<ProcessNotAvailable>(&view.value().view);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->reason, "割集过多（1728000000），无法展示推导");

  // The path sets fail where the cut sets pass: T = or(A, B, V), A and B
  // ands of 200 events each (one cut set, 200 path sets of one event), V a
  // 2-of-3 vote over or(x, p), or(x, q) and r, whose inputs share x: V is
  // a module counted by its own diagram. Six cut sets; 200 x 200 x (V's
  // path sets) path sets.
  std::vector<Gate> dual_gates{gate("T", K::Or, {"A", "B", "V"}), gate("V", K::Vote, {"P", "Q", "r"}, 2),
                               gate("P", K::Or, {"x", "p"}), gate("Q", K::Or, {"x", "q"})};
  std::vector<std::string> ids{"x", "p", "q", "r"};
  for (const char* g : {"A", "B"}) {
    const std::vector<std::string> in = numbered(std::string(g) + "e", 0, 200);
    dual_gates.push_back(gate(g, K::And, in));
    ids.insert(ids.end(), in.begin(), in.end());
  }
  const Tree dual_tree = make_tree("T", dual_gates, events_named(ids));
  Tree v = dual_tree;
  v.top = "V";
  const std::uint64_t v_paths = diagram_count(v, true);
  EXPECT_EQ(v_paths, 3u);  // {x, r}, {x, p, q}, {p, q, r}
  auto paths = analyze_tree_engine(dual_tree, settings);
  ASSERT_TRUE(paths.has_validation_errors()) << (paths.has_failure() ? paths.failure().message : "");
  EXPECT_EQ(paths.validation_errors(), ValidationErrors{ValidationError::too_many_cut_sets(200u * 200u * v_paths)});
}

}  // namespace
}  // namespace kolve
