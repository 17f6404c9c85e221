// Minimal cut sets (and, on the dual tree, minimal path sets) from a BDD.
// A node read as a family of sets: each path to true gives the set of the
// variables at which it follows the hi edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/results.hpp"

namespace kolve {

// The family of the minimal solutions of the function at `node`, as a new
// node of the same manager.
NodeId minimal_solutions(BddManager& manager, NodeId node);

// The minimal solutions of the dual of the function at `node` (not f(not x)),
// that is the minimal path sets where `node` is a tree's diagram; found on
// that diagram itself, as a new node of the same manager.
NodeId minimal_dual_solutions(BddManager& manager, NodeId node);

// The sets of family f that contain no set of family g.
NodeId without(BddManager& manager, NodeId f, NodeId g);

// Number of sets of the family at `node`, saturating at 2^64 - 1.
std::uint64_t count_cut_sets(const BddManager& manager, NodeId node);

// The family's sets as event ids (variable v is var_names[v]): ids sorted
// bytewise within a set, sets ordered by size, then by their ids. Throws
// InternalError for a variable beyond var_names.
CutSetList cut_sets_as_names(const BddManager& manager, NodeId node, const std::vector<std::string>& var_names);

// The same for several families over one list of variables: the table of
// ids is made once and shared by every list.
class SetLister {
 public:
  explicit SetLister(const std::vector<std::string>& var_names);
  CutSetList list(const BddManager& manager, NodeId node) const;
  // Entry v: the position of variable v's id in the lists' table.
  const std::vector<std::uint32_t>& positions() const { return position_; }

 private:
  CutSetList::Table ids_;
  std::vector<std::uint32_t> position_;
  bool positions_distinct_ = true;
};

}  // namespace kolve
