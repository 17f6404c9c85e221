// Reduced ordered binary decision diagrams over the tree's events: the node
// store with its unique table and operation cache, mk and apply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kolve/flat_table.hpp"

namespace kolve {

// Index of a node in the store of one manager; 0 is false, 1 is true. Ids are
// dense and given in creation order, and children always have smaller ids
// than their parents.
using NodeId = std::uint32_t;

inline constexpr NodeId kFalse = 0;
inline constexpr NodeId kTrue = 1;
inline constexpr std::uint32_t kTerminalVar = 0xFFFFFFFFu;

struct BddNode {
  std::uint32_t var;  // event index; kTerminalVar for the two terminals
  NodeId lo;          // function when the variable is false
  NodeId hi;          // function when the variable is true
};

enum class BddOp : std::uint8_t { And = 0, Or = 1 };

// Shared by the managers of one analysis: how many nodes they may create
// together before NodeBudgetExceeded is thrown, and how many steps (calls
// of mk: every step of apply and of the set operations that is not a cache
// hit or a terminal case ends in one) they may take together before
// WorkBudgetExceeded is thrown. The step count bounds the work where the
// node count does not: an operation cache that keeps losing entries makes
// the same nodes again and again.
struct NodeBudget {
  std::uint64_t limit;
  std::uint64_t used = 0;
  std::uint64_t step_limit = ~std::uint64_t{0};
  std::uint64_t steps = 0;
};

class BddManager {
  struct CacheEntry {
    NodeId a = 0, b = 0;
    std::uint32_t tag = 0xFFFFFFFFu;
    NodeId result = 0;
  };

 public:
  // Without a budget the manager may grow until memory runs out. The
  // unique table starts with eight slots per `size_hint` (a tree's nodes, or
  // a quarter of the nodes a diagram is expected to have; at most 2^22
  // slots), so a typical build never rehashes, and the operation cache with
  // a quarter of that; both still double as the nodes grow.
  explicit BddManager(NodeBudget* budget = nullptr, std::size_t size_hint = 0);

  // Moves the manager's further growth to another budget.
  void set_budget(NodeBudget* budget) { budget_ = budget; }
  NodeBudget* budget() const { return budget_; }

  NodeId mk(std::uint32_t var, NodeId lo, NodeId hi);
  NodeId apply(BddOp op, NodeId a, NodeId b);

  // Drops every node made since the store held `size` nodes (nodes made
  // before never point to them), gives their budget back and empties the
  // operation cache, whose entries may name them. For scratch families
  // once they are listed.
  void truncate(std::size_t size);

  // Keeps, of the nodes made since the store held `size` nodes, only those
  // reachable from `root`, moved down in their order to ids from `size` on;
  // returns root's new id. Empties the operation cache; the unique table is
  // made again by the next mk or truncate. For a family that is only read
  // from here on, such as sets about to be listed.
  NodeId keep_only(std::size_t size, NodeId root);

  // Marks per node (1 kept): the terminals and the nodes reachable from
  // `roots`; `count` (where given) is set to the number marked.
  std::vector<std::uint8_t> reachable_marks(const std::vector<NodeId>& roots, std::size_t* count = nullptr) const;
  // Keeps only the marked nodes (marks as reachable_marks gives them), moved
  // down in their order, so children still come before their parents and
  // the kept nodes keep their relative order; returns each old id's new id
  // (kDropped for a node that went). Gives the dropped nodes' budget back.
  // The operation cache keeps its and/or entries whose operands and result
  // are kept, under their new ids, in a table sized for the nodes kept; the
  // unique table is made again at that size by the next mk.
  static constexpr NodeId kDropped = 0xFFFFFFFFu;
  FlatTable<NodeId> compact(const std::vector<std::uint8_t>& kept);

  // Gives the memory of the operation cache and of the unique table back
  // (both grow again as nodes are made); for a store that is only read for
  // a while.
  void release_tables();
  // The same for the unique table alone.
  void release_unique_table();

  // The terminal reached from `id` by low branches only (the function with
  // every variable false). Remembered per node: on a long chain of low
  // branches each node would otherwise walk the rest of the chain.
  NodeId lo_end(NodeId id) { return branch_end<false>(id); }
  // The same by high branches only (the function with every variable true).
  NodeId hi_end(NodeId id) { return branch_end<true>(id); }

  const BddNode& node(NodeId id) const { return nodes_[id]; }
  std::uint32_t var(NodeId id) const { return nodes_[id].var; }
  NodeId lo(NodeId id) const { return nodes_[id].lo; }
  NodeId hi(NodeId id) const { return nodes_[id].hi; }
  std::size_t size() const { return nodes_.size(); }

  // Operation cache shared by apply and the set operations built on the
  // manager (minimal solutions, subsumption). Entries may be dropped at any
  // time, so callers must only store results of pure functions of the key.
  static constexpr std::uint32_t kTagAnd = 0, kTagOr = 1, kTagWithout = 2, kTagMinimal = 3, kTagWithoutSolutions = 4,
                                 kTagLoEnd = 5, kTagMinimalDual = 6, kTagWithoutSolutionsDual = 7, kTagHiEnd = 8;
  bool cache_lookup(std::uint32_t tag, NodeId a, NodeId b, NodeId& result) const {
    const CacheEntry& e = cache_[cache_slot(tag, a, b)];
    if (e.tag == tag && e.a == a && e.b == b) {
      result = e.result;
      return true;
    }
    return false;
  }
  void cache_store(std::uint32_t tag, NodeId a, NodeId b, NodeId result) {
    cache_[cache_slot(tag, a, b)] = CacheEntry{a, b, tag, result};
  }

  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
  }

 private:
  NodeId apply_rec(BddOp op, NodeId a, NodeId b);
  template <bool High>
  NodeId branch_end(NodeId id);
  void rebuild_unique();
  void grow_cache();
  std::size_t cache_slot(std::uint32_t tag, NodeId a, NodeId b) const {
    return mix((std::uint64_t{a} << 32 | b) + tag) & cache_mask_;
  }

  FlatTable<BddNode> nodes_;
  FlatTable<NodeId> unique_;  // open addressing; 0 marks an empty slot
  std::size_t unique_mask_ = 0;
  bool unique_stale_ = false;  // to be made again before the next lookup
  FlatTable<CacheEntry> cache_;
  std::size_t cache_mask_ = 0;
  NodeBudget* budget_;
  std::uint32_t until_cancel_poll_ = kCancelPollInterval;
  std::uint64_t steps_since_growth_ = 0;
  static constexpr std::uint64_t kStepsPerCacheEntry = 4;
  static constexpr std::size_t kMostCacheEntriesForWork = std::size_t{1} << 19;  // 8 MiB
  static constexpr std::uint32_t kCancelPollInterval = 1u << 14;
};

// The diagram of a tree's top event, with the manager that owns its nodes.
struct Bdd {
  std::unique_ptr<BddManager> manager;
  NodeId root = kFalse;
  std::vector<std::string> var_names;  // entry i = id of event i
};

// Ids of the nodes reachable from the given roots (terminals left out), in
// ascending order: every node comes after its children.
std::vector<NodeId> reachable_nodes(const BddManager& manager, const std::vector<NodeId>& roots);

}  // namespace kolve
