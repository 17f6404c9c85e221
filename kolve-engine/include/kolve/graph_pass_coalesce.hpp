// Coalescing of nested gates of one type in the compiled graph.
#pragma once

#include <vector>

#include "kolve/compiled_tree.hpp"

namespace kolve {

// Per gate, whether it is folded into its parent: an and gate (or inhibit)
// under an and or inhibit, or an or under an or, that no other gate uses
// and that is not the top. A shared gate is kept whole, built once.
std::vector<bool> coalesced_gates(const CompiledTree& graph);

// The graph in which every gate that is not folded lists, in place of each
// input that is folded into it, that input's own inputs (in list order,
// recursively), so that a chain and(a, and(b, and(c, d))) is one and of
// four inputs. Every gate keeps its index and its Boolean function; a
// folded gate keeps its own inputs as they were, so each input of the tree
// is listed at most twice. With `expand_folded` a folded gate lists its
// folded inputs' inputs in place too, so that no gate has a folded input
// and each folded gate is built from the inputs of its whole group.
// On a long chain of folded gates that lists each input once per gate above
// it: expanded_input_count says how many inputs the graph would list.
CompiledTree coalesce_nested_gates(const CompiledTree& graph, bool expand_folded = false);
std::size_t expanded_input_count(const CompiledTree& graph);

// Per gate that is not folded, the gates folded into it (its group, the
// gates whose inputs it lists in their place), in index order; empty for a
// folded gate. The group of gate j is members[first[j], first[j + 1]).
struct FoldedGroups {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> members;
};
FoldedGroups folded_groups(const CompiledTree& graph);

}  // namespace kolve
