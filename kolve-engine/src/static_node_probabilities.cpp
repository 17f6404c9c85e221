// Probability of every event and gate at the task time.
#include "kolve/build.hpp"
#include "kolve/static_measures.hpp"

namespace kolve {

std::vector<NodeProbability> static_node_probabilities(const Tree& tree, const ProbabilityVector& q,
                                                       NodeBudget* budget) {
  BddManager manager(budget);
  const CompiledTree graph = compile_tree(tree);
  BddBuilder builder(graph, manager);
  return static_node_probabilities(tree, q, builder, manager);
}

std::vector<NodeProbability> static_node_probabilities(const Tree& tree, const ProbabilityVector& q,
                                                       BddBuilder& builder, const BddManager& manager) {
  std::vector<NodeProbability> rows;
  rows.reserve(tree.events.size() + tree.gates.size());
  const std::size_t n = std::min(tree.events.size(), q.size());
  for (std::size_t i = 0; i < n; ++i) rows.push_back({tree.events[i].id, q[i]});
  // Every gate's diagram in one manager: with the fixed variable order a
  // gate's function has one diagram, the same as in a build with that gate
  // as top, so its probability is the same number.
  const CompiledTree& graph = builder.graph();
  std::vector<const Gate*> gates;
  std::vector<NodeId> roots;
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (graph.kind[j] == GateKind::Fdep) continue;
    gates.push_back(&tree.gates[j]);
    roots.push_back(builder.build_node(graph.events + j));
  }
  // Every node of the store in id order (children first), one double per
  // node: the store holds little besides the gates' diagrams, and a compact
  // copy of them would take four times the memory. Each node's value is the
  // same expression of its children's as in CompactBdd::evaluate, so the
  // same number.
  std::vector<double> values(manager.size());
  values[kFalse] = 0.0;
  values[kTrue] = 1.0;
  for (NodeId id = 2; id < manager.size(); ++id) {
    const BddNode& n = manager.node(id);
    const double p = q[n.var];
    values[id] = values[n.hi] * p + values[n.lo] * (1.0 - p);
  }
  for (std::size_t k = 0; k < gates.size(); ++k) rows.push_back({gates[k]->id, values[roots[k]]});
  return rows;
}

}  // namespace kolve
