// The static BDD road of the tree analysis.
#include "kolve/build.hpp"
#include "kolve/mcs.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/static_measures.hpp"

namespace kolve {

namespace {
constexpr std::uint64_t kMaxSets = 100000;
}

EngineResult<TreeAnalysis> analyze_static_tree_bdd(const Tree& tree, const EngineSettings& settings) {
  NodeBudget budget{settings.max_bdd_nodes};
  TreeAnalysis result;

  Bdd bdd;
  bdd.manager = std::make_unique<BddManager>(&budget);
  for (const BasicEvent& e : tree.events) bdd.var_names.push_back(e.id);
  BddBuilder builder(tree, *bdd.manager);
  bdd.root = builder.build(tree.top);

  const NodeId cuts = minimal_solutions(*bdd.manager, bdd.root);
  const std::uint64_t cut_count = count_cut_sets(*bdd.manager, cuts);
  if (cut_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(cut_count)};
  result.min_cut_sets = cut_sets_as_names(*bdd.manager, cuts, bdd.var_names);

  {
    const Tree dual = dual_tree(tree);
    const Bdd dual_bdd = build_bdd(dual, &budget);
    const NodeId paths = minimal_solutions(*dual_bdd.manager, dual_bdd.root);
    const std::uint64_t path_count = count_cut_sets(*dual_bdd.manager, paths);
    if (path_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(path_count)};
    result.min_path_sets = cut_sets_as_names(*dual_bdd.manager, paths, dual_bdd.var_names);
    budget.used -= dual_bdd.manager->size() - 2;  // its nodes are freed here
  }

  result.structural_importance = structural_importance_list(bdd);
  result.missing_prob_events = find_missing_prob_events(tree.events);
  if (result.missing_prob_events.empty()) {
    const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
    Quantitative quantitative;
    ImportanceLists lists = importance_lists(bdd, q, &quantitative.top_probability);
    quantitative.cut_set_probability = cut_set_probabilities(result.min_cut_sets, bdd.var_names, q);
    quantitative.birnbaum = std::move(lists.birnbaum);
    quantitative.fussell_vesely = std::move(lists.fussell_vesely);
    quantitative.raw = std::move(lists.raw);
    quantitative.rrw = std::move(lists.rrw);
    quantitative.mttf = static_mttf(tree, bdd);
    result.node_probabilities = static_node_probabilities(tree, q, builder, *bdd.manager);
    result.quantitative = std::move(quantitative);
  }
  return result;
}

}  // namespace kolve
