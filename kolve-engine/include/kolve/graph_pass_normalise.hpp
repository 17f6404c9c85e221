// Normalisation of the compiled graph: every gate keeps its index and its
// Boolean function, only its kind and inputs are rewritten into the fewest
// forms the diagram build needs.
#pragma once

#include "kolve/compiled_tree.hpp"

namespace kolve {

// The graph with
// - inhibit gates as and gates (an inhibit's condition is one more input);
// - house constants out of the inputs: a constant gate becomes an and of
//   no inputs (true) or an or of none (false), an input that cannot decide
//   its gate is dropped (true under and, false under or; under a vote a true
//   lowers k by one, a false only leaves fewer inputs);
// - votes of k = 1 as or gates and of k = n as and gates (other votes stay:
//   the diagram builds them directly);
// - a gate input that is an and or or gate of one input replaced by that
//   input (the one-input gate itself stays, for its own probability).
// Dynamic gates are left as they are.
CompiledTree normalise_gates(const CompiledTree& graph);

}  // namespace kolve
