// The roads of the tree analysis, one per kind of tree and solve method, and
// the engine's error boundary. analyze_tree_engine picks the road; each road
// may throw (InternalError, NodeBudgetExceeded, std::bad_alloc), the entry
// catches.
#pragma once

#include "kolve/analyze.hpp"
#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"

namespace kolve {

// The node and step budget of one analysis under its settings.
inline NodeBudget node_budget(const EngineSettings& settings) {
  NodeBudget budget{settings.max_bdd_nodes};
  budget.step_limit = settings.max_bdd_steps;
  return budget;
}

// Every road takes the validated tree with its graph (checked_tree.hpp) and
// reads the graph, never the tree's ids.

// Static tree on the BDD road: cut and path sets, probabilities, importance,
// node probabilities and MTTF. The diagram's variable order is chosen from
// the tree's structure (variable_order.hpp); per-event rows keep the order
// of the events list.
EngineResult<TreeAnalysis> analyze_static_tree_bdd(const Tree& tree, const CompiledTree& graph,
                                                   const EngineSettings& settings);
// The same with variable i = event i, the order of the events list: the
// same sets, and numbers equal up to rounding (for cross-checks).
EngineResult<TreeAnalysis> analyze_static_tree_bdd_in_event_order(const Tree& tree, const CompiledTree& graph,
                                                                  const EngineSettings& settings);

// Static tree with solve_method monte_carlo.
EngineResult<TreeAnalysis> analyze_static_tree_monte_carlo(const Tree& tree, const CompiledTree& graph,
                                                           const EngineSettings& settings);

// Tree with at least one dynamic gate.
EngineResult<TreeAnalysis> analyze_dynamic_tree(const Tree& tree, const CompiledTree& graph,
                                                const EngineSettings& settings);

// Inside a catch block: the error value for the exception being handled.
EngineFailure failure_from_current_exception();

}  // namespace kolve
