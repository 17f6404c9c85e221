// The static skeleton of a dynamic tree: the same events and houses, every
// pand, spare and seq gate read as an and gate, every fdep dependency as an
// or gate of the dependent and its triggers. It keeps which sets of failed
// events can fail the top and forgets every order and standby rule.
#pragma once

#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

// Most minimal path sets a dynamic tree lists; beyond it the list is empty.
inline constexpr std::uint64_t kMaxDynamicPathSets = 100000;

// The skeleton of a validated tree's graph; never fails. The tree's gates
// keep their indices, the made or gates and loop copies follow. Beyond the
// plain rules:
// - an fdep gate is a gate without inputs that nothing uses; where it is
//   named (as an input or as the top) it reads as false (an fdep gate never
//   fails);
// - the top is never redirected: a top that is a dependent stays itself;
// - fdeps chain: a trigger that is itself a dependent is replaced, inside the
//   made or gate, by its own made gate, so T1 -> T2 -> D fails D with T1;
// - a loop (a trigger whose subtree holds its own dependent) is unrolled:
//   its gates are copied once per made gate in it and once more, each copy
//   reading the dependents' states of the copy before and the first copy the
//   dependents themselves, which gives the dependency's least fixed point;
//   the skeleton is always acyclic.
CompiledTree skeleton_graph(const CompiledTree& graph);

// The skeleton's diagram in the variable order chosen from its structure:
// variable v is event order[v] of the tree.
struct SkeletonDiagram {
  Bdd bdd;
  std::vector<std::uint32_t> order;
};
SkeletonDiagram skeleton_diagram(const Tree& tree, const CompiledTree& graph, NodeBudget* budget = nullptr);

// The minimal path sets of the skeleton of a validated tree (read on its
// graph), as event ids (within a set bytewise, sets by size then ids); empty
// past 100000 sets. Reports no error.
CutSetList dynamic_path_sets(const Tree& tree, const CompiledTree& graph, NodeBudget* budget = nullptr);

}  // namespace kolve
