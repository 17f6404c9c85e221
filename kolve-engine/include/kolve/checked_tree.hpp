// Validation and compilation on one resolution of the tree's ids: every
// engine entry checks the tree with this and hands the graph to its road,
// which reads the graph instead of the tree's ids.
#pragma once

#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"

namespace kolve {

struct CheckedTree {
  ValidationErrors errors;  // what validate gives, in its order
  CompiledTree graph;       // the tree's graph when there are no errors
};

CheckedTree check_tree(const Tree& tree);

}  // namespace kolve
