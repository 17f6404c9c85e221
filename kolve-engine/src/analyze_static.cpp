// The static BDD road of the tree analysis.
#include <unordered_map>
#include <algorithm>

#include "kolve/build.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/static_measures.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

constexpr std::uint64_t kMaxSets = 100000;

// The analysis with variable i = event i of the given tree.
EngineResult<TreeAnalysis> analyze_in_event_order(const Tree& tree, const EngineSettings& settings) {
  NodeBudget budget{settings.max_bdd_nodes};
  TreeAnalysis result;

  Bdd bdd;
  bdd.manager = std::make_unique<BddManager>(&budget, tree.events.size() + tree.gates.size());
  for (const BasicEvent& e : tree.events) bdd.var_names.push_back(e.id);
  BddBuilder builder(tree, *bdd.manager);
  bdd.root = builder.build(tree.top);

  {
    const NodeId cuts = minimal_solutions(*bdd.manager, bdd.root);
    const std::uint64_t cut_count = count_cut_sets(*bdd.manager, cuts);
    if (cut_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(cut_count)};
    result.min_cut_sets = cut_sets_as_names(*bdd.manager, cuts, bdd.var_names);

    const Bdd dual = dual_bdd(bdd, &budget);
    const NodeId paths = minimal_solutions(*dual.manager, dual.root);
    const std::uint64_t path_count = count_cut_sets(*dual.manager, paths);
    if (path_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(path_count)};
    result.min_path_sets = cut_sets_as_names(*dual.manager, paths, dual.var_names);
    budget.used -= dual.manager->size() - 2;  // its nodes are freed here
  }

  CompactBdd compact(*bdd.manager, {bdd.root});
  result.structural_importance = structural_importance_list(bdd, compact);
  result.missing_prob_events = find_missing_prob_events(tree.events);
  if (result.missing_prob_events.empty()) {
    const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
    Quantitative quantitative;
    ImportanceLists lists = importance_lists(bdd, compact, q, &quantitative.top_probability);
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

// Rows of per-event lists back in the order of the tree's own events list.
class EventListOrder {
 public:
  explicit EventListOrder(const Tree& tree) {
    for (std::size_t i = 0; i < tree.events.size(); ++i) position_.try_emplace(tree.events[i].id, i);
  }
  void restore(std::vector<ImportanceEntry>& rows) const {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ImportanceEntry& a, const ImportanceEntry& b) { return at(a.event) < at(b.event); });
  }
  // Node probabilities: the event rows come first, then the gate rows in
  // the gates' order, which the variable order does not touch.
  void restore_event_rows(std::vector<NodeProbability>& rows, std::size_t events) const {
    std::stable_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(events, rows.size())),
                     [&](const NodeProbability& a, const NodeProbability& b) { return at(a.node_id) < at(b.node_id); });
  }

 private:
  std::size_t at(const std::string& id) const {
    auto it = position_.find(id);
    return it == position_.end() ? position_.size() : it->second;
  }
  std::unordered_map<std::string_view, std::size_t> position_;
};

}  // namespace

EngineResult<TreeAnalysis> analyze_static_tree_bdd_in_event_order(const Tree& tree, const EngineSettings& settings) {
  return analyze_in_event_order(tree, settings);
}

EngineResult<TreeAnalysis> analyze_static_tree_bdd(const Tree& tree, const EngineSettings& settings) {
  const Tree ordered = with_structural_event_order(tree);
  EngineResult<TreeAnalysis> analysed = analyze_in_event_order(ordered, settings);
  if (!analysed.has_value()) return analysed;
  TreeAnalysis result = std::move(analysed).value();
  const EventListOrder order(tree);
  order.restore(result.structural_importance);
  result.missing_prob_events = find_missing_prob_events(tree.events);
  if (result.quantitative) {
    Quantitative& q = *result.quantitative;
    order.restore(q.birnbaum);
    order.restore(q.fussell_vesely);
    order.restore(q.raw);
    order.restore(q.rrw);
  }
  order.restore_event_rows(result.node_probabilities, tree.events.size());
  return result;
}

}  // namespace kolve
