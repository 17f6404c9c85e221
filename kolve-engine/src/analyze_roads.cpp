// The Monte Carlo road of a static tree and the road of a dynamic tree
// (Markov chain, Monte Carlo when asked or when the chain is too large for
// the automatic method, path sets of the skeleton, cut sequences).
#include "kolve/cutseq.hpp"
#include "kolve/markov.hpp"
#include "kolve/montecarlo.hpp"
#include "kolve/prob.hpp"
#include "kolve/skeleton.hpp"
#include "kolve/static_analysis.hpp"

namespace kolve {

EngineResult<TreeAnalysis> analyze_static_tree_monte_carlo(const Tree& tree, const CompiledTree& graph,
                                                           const EngineSettings&) {
  TreeAnalysis result;
  result.missing_prob_events = find_missing_prob_events(tree.events);
  if (!result.missing_prob_events.empty()) return result;
  EngineResult<Quantitative> quantitative = monte_carlo_quantitative(tree, graph);
  if (quantitative.has_validation_errors()) return quantitative.validation_errors();
  if (quantitative.has_failure()) return quantitative.failure();
  result.quantitative = std::move(quantitative).value();
  result.quantitative->monte_carlo_reason = MonteCarloReason::Requested;
  return result;
}

namespace {

// The quantitative block and node probabilities of the exact chain, or of
// Monte Carlo (with no node probabilities) where the method says so.
EngineResult<TreeAnalysis> solve_dynamic(const Tree& tree, const CompiledTree& graph, SolveMethod method,
                                         TreeAnalysis result) {
  MonteCarloReason reason = MonteCarloReason::Requested;
  if (method != SolveMethod::MonteCarlo) {
    EngineResult<double> top = ctmc_top_probability(tree, graph);
    const bool fall_back = method == SolveMethod::Auto && markov_refused_for_monte_carlo(top);
    if (!fall_back) {
      if (top.has_validation_errors()) return top.validation_errors();
      if (top.has_failure()) return top.failure();
      EngineResult<Mttf> mttf = ctmc_mttf(tree, graph);
      if (mttf.has_validation_errors()) return mttf.validation_errors();
      if (mttf.has_failure()) return mttf.failure();
      Quantitative quantitative;
      quantitative.top_probability = top.value();
      quantitative.mttf = mttf.value();
      result.quantitative = std::move(quantitative);
      EngineResult<std::vector<NodeProbability>> nodes = ctmc_node_probabilities(tree, graph);
      if (nodes.has_validation_errors()) return nodes.validation_errors();
      // The node probabilities explore the chain past top failure too, where
      // it may be stiff although the top's part is not: they then stay
      // empty, as for a chain with too many states, and the top's exact
      // answer stands under either method (nothing here was estimated).
      if (nodes.has_failure() && !nodes.failure().stiff_chain) return nodes.failure();
      if (nodes.has_value()) result.node_probabilities = std::move(nodes).value();
      return result;
    }
    reason =
        top.has_failure() && top.failure().stiff_chain ? MonteCarloReason::StiffChain : MonteCarloReason::TooManyStates;
  }
  EngineResult<Quantitative> quantitative = monte_carlo_quantitative(tree, graph);
  if (quantitative.has_validation_errors()) return quantitative.validation_errors();
  if (quantitative.has_failure()) return quantitative.failure();
  result.quantitative = std::move(quantitative).value();
  result.quantitative->monte_carlo_reason = reason;
  return result;
}

}  // namespace

EngineResult<TreeAnalysis> analyze_dynamic_tree(const Tree& tree, const CompiledTree& graph,
                                                const EngineSettings& settings) {
  NodeBudget budget = node_budget(settings);
  TreeAnalysis result;
  result.missing_prob_events = find_missing_prob_events(tree.events);
  if (!result.missing_prob_events.empty()) {
    result.min_path_sets = dynamic_path_sets(tree, graph, &budget);
    return result;
  }
  EngineResult<TreeAnalysis> solved = solve_dynamic(tree, graph, tree.solve_method.value_or(SolveMethod::Auto), result);
  if (!solved.has_value()) return solved;
  result = std::move(solved).value();
  result.min_path_sets = dynamic_path_sets(tree, graph, &budget);

  CutSequenceLimit limit = CutSequenceLimit::TooManyCutSets;
  EngineResult<std::optional<std::vector<CutSequence>>> sequences = find_cut_sequences(tree, graph, &budget, &limit);
  if (sequences.has_validation_errors()) return sequences.validation_errors();
  if (sequences.has_failure()) return sequences.failure();
  if (sequences.value()) {
    result.min_cut_sequences = *sequences.value();
  } else {
    // A search limit was passed: the empty list means "gave up", not "none".
    result.cut_sequences_approximate = true;
    result.cut_sequences_limit = limit;
  }
  return result;
}

}  // namespace kolve
