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
// is listed at most twice.
CompiledTree coalesce_nested_gates(const CompiledTree& graph);

}  // namespace kolve
