// The number of minimal cut or path sets of a static tree where its
// structure gives it before any diagram of the whole tree: a top whose
// inputs share no event, down to modules whose own diagrams are small
// (built in one scratch manager, within a small budget of its own). A tree
// of 10^9 sets is so told at once instead of after the work budget of its
// diagram.
#pragma once

#include <cstdint>
#include <optional>

#include "kolve/bdd.hpp"
#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"

namespace kolve {

class StructuralSetCount {
 public:
  explicit StructuralSetCount(const CompiledTree& graph);
  // The count of the cut sets (dual: path sets), exact or at least known
  // to be at most `limit`; nullopt where the structure cannot say.
  std::optional<std::uint64_t> operator()(bool dual, std::uint64_t limit);

 private:
  NodeBudget budget_;
  BddManager manager_;
  BddBuilder builder_;
};

}  // namespace kolve
