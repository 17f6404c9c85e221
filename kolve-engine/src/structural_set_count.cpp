// Set counts read off the compiled graph, modules counted by small diagrams.
#include "kolve/structural_set_count.hpp"

#include "kolve/compiled_tree.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"

namespace kolve {

namespace {
// The steps the counts of modules may take together before the diagram of
// the whole tree is built: a small share of the analysis's own budget.
constexpr std::uint64_t kModuleCountSteps = std::uint64_t{1} << 16;
}  // namespace

StructuralSetCount::StructuralSetCount(const CompiledTree& graph)
    : budget_{std::uint64_t{1} << 22}, manager_(&budget_), builder_(graph, manager_) {
  budget_.step_limit = kModuleCountSteps;
}

std::optional<std::uint64_t> StructuralSetCount::operator()(bool dual, std::uint64_t limit) {
  // First with bounds from above for the modules whose inputs share
  // events: when even that stays within the limit, the structure cannot
  // decide, and no module's diagram is made.
  const std::vector<std::uint64_t> bound = sharing_free_counts(builder_.graph(), dual);
  const std::optional<std::uint64_t> at_most =
      decomposed_set_count(builder_.graph(), dual, [&](std::uint32_t gate) { return std::optional(bound[gate]); });
  if (!at_most || *at_most <= limit) return at_most;
  return decomposed_set_count(builder_.graph(), dual, [&](std::uint32_t gate) -> std::optional<std::uint64_t> {
    if (budget_.steps >= budget_.step_limit) return std::nullopt;
    try {
      const NodeId root = builder_.build_node(builder_.graph().events + gate);
      const NodeId family = dual ? minimal_dual_solutions(manager_, root) : minimal_solutions(manager_, root);
      return count_cut_sets(manager_, family);
    } catch (const WorkBudgetExceeded&) {
      return std::nullopt;
    } catch (const NodeBudgetExceeded&) {
      return std::nullopt;
    }
  });
}

}  // namespace kolve
