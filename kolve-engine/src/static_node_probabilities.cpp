// Probability of every event and gate at the task time.
#include "kolve/build.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/static_measures.hpp"

namespace kolve {

std::vector<NodeProbability> static_node_probabilities(const Tree& tree, const ProbabilityVector& q,
                                                       NodeBudget* budget) {
  BddManager manager(budget);
  const CompiledTree graph = compile_tree(tree);
  BddBuilder builder(graph, manager, &q, BuildCollection{true});
  return static_node_probabilities(tree, q, builder);
}

std::vector<NodeProbability> static_node_probabilities(const Tree& tree, const ProbabilityVector& q,
                                                       BddBuilder& builder) {
  if (!builder.reads_probabilities()) throw InternalError("节点概率：构造器未读概率");
  std::vector<NodeProbability> rows;
  rows.reserve(tree.events.size() + tree.gates.size());
  const std::size_t n = std::min(tree.events.size(), q.size());
  for (std::size_t i = 0; i < n; ++i) rows.push_back({tree.events[i].id, q[i]});
  // Every gate's diagram built in one manager, its probability read by the
  // builder before the diagram can go: with the fixed variable order a
  // gate's function has one diagram, the same as in a build with that gate
  // as top, and each node's value is the same expression of its children's
  // as in CompactBdd::evaluate, so the same number.
  const CompiledTree& graph = builder.graph();
  for (std::uint32_t j = 0; j < graph.gates; ++j)
    if (graph.kind[j] != GateKind::Fdep) builder.ensure_built(graph.events + j);
  for (std::uint32_t j = 0; j < graph.gates; ++j)
    if (graph.kind[j] != GateKind::Fdep) rows.push_back({tree.gates[j].id, builder.gate_probability(j)});
  return rows;
}

}  // namespace kolve
