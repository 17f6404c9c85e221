// Building the BDD of a validated static tree, variable i = event i.
#pragma once

#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"

namespace kolve {

// Builds the diagrams of a compiled tree's nodes into one manager, memoised
// by node, so a shared subtree is built once. The graph must outlive the
// builder. Throws InternalError for a dynamic gate.
class BddBuilder {
 public:
  BddBuilder(const CompiledTree& graph, BddManager& manager);
  NodeId build_node(GraphNode node);
  NodeId build_top() { return build_node(graph_.top); }
  const CompiledTree& graph() const { return graph_; }

 private:
  NodeId build_gate(std::uint32_t gate);

  const CompiledTree& graph_;
  BddManager& manager_;
  std::vector<NodeId> memo_;  // per node; kUnbuilt until built
  static constexpr NodeId kUnbuilt = 0xFFFFFFFFu;
};

// The diagram of the top event of a tree in a new manager, built on its
// graph (variable i = event i of both).
Bdd build_bdd(const Tree& tree, const CompiledTree& graph, NodeBudget* budget = nullptr);
// The same for a tree that was not compiled yet.
Bdd build_bdd(const Tree& tree, NodeBudget* budget = nullptr);

// The diagram of the dual function not f(not x), in a new manager: the same
// diagram with lo and hi swapped and the terminals exchanged. It is the
// diagram that build_bdd gives for dual_tree of the tree, made in one pass.
Bdd dual_bdd(const Bdd& bdd, NodeBudget* budget = nullptr);

}  // namespace kolve
