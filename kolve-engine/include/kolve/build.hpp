// Building the BDD of a validated static tree, variable i = event i.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"

namespace kolve {

// Builds the diagrams of the tree's nodes into one manager, on the tree's
// compiled graph (each id resolved once), memoised by node, so a shared
// subtree is built once. The tree must outlive the builder. Throws
// InternalError for an id that names nothing or a dynamic gate.
class BddBuilder {
 public:
  BddBuilder(const Tree& tree, BddManager& manager);
  NodeId build(std::string_view id);
  NodeId build_node(GraphNode node);
  const CompiledTree& graph() const { return graph_; }

 private:
  NodeId build_gate(std::uint32_t gate);

  const Tree& tree_;
  BddManager& manager_;
  CompiledTree graph_;
  std::unordered_map<std::string_view, GraphNode> ids_;
  std::vector<NodeId> memo_;  // per node; kUnbuilt until built
  static constexpr NodeId kUnbuilt = 0xFFFFFFFFu;
};

// The diagram of the tree's top event in a new manager.
Bdd build_bdd(const Tree& tree, NodeBudget* budget = nullptr);

// The diagram of the dual function not f(not x), in a new manager: the same
// diagram with lo and hi swapped and the terminals exchanged. It is the
// diagram that build_bdd gives for dual_tree of the tree, made in one pass.
Bdd dual_bdd(const Bdd& bdd, NodeBudget* budget = nullptr);

}  // namespace kolve
