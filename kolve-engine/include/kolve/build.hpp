// Building the BDD of a validated static tree, variable i = event i.
#pragma once

#include <optional>
#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/graph_pass_coalesce.hpp"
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
//
// Given the folded groups of a graph coalesced with its folded gates
// expanded (coalesce_nested_gates), each gate's group is built right after
// it, one member at a time from the member's own expanded inputs (all of
// them inputs of the gate just built): no gate reads a folded gate, so each
// member's diagram can go once its probability is read, and the diagrams of
// a group are never all live at once. (Where the graph keeps a folded
// gate's own list instead, a member reads the folded gates in it, which are
// then kept until it is built.) The groups must outlive the builder.
// Without probabilities to read the members are not built (their diagrams
// would serve nothing). A member whose diagram in this order takes more
// than 2^14 steps is raced against its diagram in an order of its own
// (structural_event_order on its own subgraph, built from scratch in a
// manager of its own, on the same budget) with doubling allowances, the
// own order on a quarter of each: a gate folded into a larger one can be
// far larger in the order chosen for the top than in its own. Its
// probability is then that diagram's, equal to the other up to rounding.
class BddBuilder {
 public:
  BddBuilder(const CompiledTree& graph, BddManager& manager, const ProbabilityVector* q = nullptr,
             BuildCollection collection = {}, const FoldedGroups* groups = nullptr);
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
  // The first step allowance of a group member's build in this order
  // (2^14; tests set less so that the own orders race at once).
  void set_member_first_allowance(std::uint64_t steps) { member_first_allowance_ = steps; }
  // How many members had their probability from an order of their own.
  std::size_t members_in_own_order() const { return members_in_own_order_; }

 private:
  NodeId build_gate(std::uint32_t gate);
  // `read`: the gate's probability is to be read off this store.
  void gate_built(std::uint32_t gate, bool read = true);
  NodeId built_node(GraphNode node);
  void build_if_unbuilt(GraphNode node);
  // The unbuilt members of the groups on pending_groups_ above `depth`,
  // the last pushed first; a build cut off by the step budget inside a
  // group resumes them at the next call from outside.
  void finish_groups(std::size_t depth);
  // A group's member built (or its probability read off an order of its
  // own); both under the budget's step limit as it stands.
  void build_member(std::uint32_t member);
  // The member's probability off its diagram in an order of its own, built
  // within `allowance` steps; nullopt where it is not done by then.
  std::optional<double> own_order_probability(std::uint32_t member, std::uint64_t allowance);
  // The gates built and not read yet read off one evaluation of the whole
  // store; the unique table (and without keep_cache the operation cache)
  // is given back first.
  void read_gates(bool keep_cache);
  void collect();

  const CompiledTree& graph_;
  BddManager& manager_;
  std::vector<NodeId> memo_;  // per node; kUnbuilt until built, kCollected once dropped
  const FoldedGroups* groups_;
  std::vector<std::uint32_t> pending_groups_;  // gates built whose groups are not yet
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
  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;
  std::uint64_t member_first_allowance_ = std::uint64_t{1} << 14;
  std::size_t members_in_own_order_ = 0;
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
