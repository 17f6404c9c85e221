// Building the BDD of a validated static tree, variable i = event i.
#pragma once

#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"
#include "kolve/prob.hpp"

namespace kolve {

// When a builder collects its store: once it holds `first_at` nodes, and
// again each time it has doubled since the last collection (or the last
// look, where most of it was still needed).
struct BuildCollection {
  bool on = false;
  std::size_t first_at = std::size_t{1} << 16;
  // After every gate built past first_at, however little would go (tests).
  bool every_gate = false;
};

// Builds the diagrams of a compiled tree's nodes into one manager, memoised
// by node, so a shared subtree is built once. The graph must outlive the
// builder. Throws InternalError for a dynamic gate.
//
// Given the events' probabilities, it reads the probability of every gate
// it builds: at the latest when the gate's diagram is to go, from one
// evaluation of the whole store in id order (children first, one double per
// node, the same expression as CompactBdd::evaluate), so each gate's number
// is the one a store that keeps everything gives.
//
// With collection on, once the store has grown enough after a gate is
// built, it keeps only the diagrams still needed: the top's and those of the
// built nodes that some unbuilt gate has as input (among them the inputs of
// the gates in flight, which are read again from the memo before they are
// combined). The kept nodes keep their relative order (BddManager::compact),
// so the top's diagram comes out the same. A collected node is not built
// again (its readers are all built); asking for it is an InternalError.
class BddBuilder {
 public:
  BddBuilder(const CompiledTree& graph, BddManager& manager, const ProbabilityVector* q = nullptr,
             BuildCollection collection = {});
  NodeId build_node(GraphNode node);
  NodeId build_top() { return build_node(graph_.top); }
  // Builds the node unless it is built or collected.
  void ensure_built(GraphNode node);
  const CompiledTree& graph() const { return graph_; }
  // Whether gate probabilities are read (a probability vector was given).
  bool reads_probabilities() const { return q_ != nullptr; }
  // The probability of a built gate under q (read at the latest now).
  double gate_probability(std::uint32_t gate);
  // How many collections ran.
  std::size_t collections() const { return collections_; }
  // Collection off, its records' memory given back; the memo stays.
  void release_readings();

 private:
  NodeId build_gate(std::uint32_t gate);
  void gate_built(std::uint32_t gate);
  // The gates built and not read yet read off one evaluation of the whole
  // store; the unique table (and without keep_cache the operation cache)
  // is given back first.
  void read_gates(bool keep_cache);
  void collect();

  const CompiledTree& graph_;
  BddManager& manager_;
  std::vector<NodeId> memo_;  // per node; kUnbuilt until built, kCollected once dropped
  const ProbabilityVector* q_;
  std::vector<double> gate_probability_;  // per gate; kUnread until read
  std::vector<std::uint32_t> unread_;     // gates built since the last reading
  BuildCollection collection_;
  std::vector<std::uint32_t> unbuilt_readers_;  // per node: inputs of gates not yet built
  std::size_t collect_at_ = 0;
  std::size_t collections_ = 0;
  static constexpr NodeId kUnbuilt = 0xFFFFFFFFu;
  static constexpr NodeId kCollected = 0xFFFFFFFEu;
  static constexpr double kUnread = -1.0;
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
