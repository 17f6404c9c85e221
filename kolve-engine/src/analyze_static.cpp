// The static BDD road of the tree analysis.
#include <unordered_map>
#include <unordered_set>

#include "kolve/build.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/static_measures.hpp"

namespace kolve {

namespace {

constexpr std::uint64_t kMaxSets = 100000;

// The tree with its events in the order in which a depth-first walk from the
// top, inputs in order, first meets them; events it never meets follow in
// their own order.
Tree with_depth_first_events(const Tree& tree) {
  std::unordered_map<std::string_view, const Gate*> gates;
  for (const Gate& g : tree.gates) gates.try_emplace(g.id, &g);
  std::unordered_map<std::string_view, std::size_t> event_index;
  for (std::size_t i = 0; i < tree.events.size(); ++i) event_index.try_emplace(tree.events[i].id, i);
  std::vector<bool> placed(tree.events.size(), false);
  std::unordered_set<std::string_view> visited;
  Tree reordered = tree;
  reordered.events.clear();
  // Stack of (gate, next input position).
  std::vector<std::pair<const Gate*, std::size_t>> stack;
  if (auto it = gates.find(tree.top); it != gates.end()) {
    visited.insert(tree.top);
    stack.emplace_back(it->second, 0);
  }
  while (!stack.empty()) {
    auto& [gate, next] = stack.back();
    if (next == gate->inputs.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& input = gate->inputs[next++];
    if (!visited.insert(input).second) continue;
    if (auto g = gates.find(input); g != gates.end()) {
      stack.emplace_back(g->second, 0);
    } else if (auto e = event_index.find(input); e != event_index.end()) {
      placed[e->second] = true;
      reordered.events.push_back(tree.events[e->second]);
    }
  }
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    if (!placed[i]) reordered.events.push_back(tree.events[i]);
  }
  return reordered;
}

// Cut and path sets depend on the function only, not on the variable order,
// and the cost of finding them grows with the size of the diagram. Besides
// the diagram in event order (which the probabilities need), try the order
// of a depth-first walk; keep it when its build stays below the size of the
// first one. Returns an empty Bdd when the event-order diagram is to be used.
Bdd smaller_diagram_for_sets(const Tree& tree, const Bdd& in_event_order, NodeBudget& budget) {
  const std::uint64_t remaining = budget.limit > budget.used ? budget.limit - budget.used : 0;
  const std::uint64_t first_size = in_event_order.manager->size();
  if (first_size < 4096) return Bdd{};  // small enough either way
  NodeBudget trial{std::min<std::uint64_t>(remaining, first_size)};
  const Tree reordered = with_depth_first_events(tree);
  try {
    Bdd other = build_bdd(reordered, &trial);
    budget.used += trial.used;
    other.manager->set_budget(&budget);
    return other;
  } catch (const NodeBudgetExceeded&) {
    return Bdd{};
  }
}

}  // namespace

EngineResult<TreeAnalysis> analyze_static_tree_bdd(const Tree& tree, const EngineSettings& settings) {
  NodeBudget budget{settings.max_bdd_nodes};
  TreeAnalysis result;

  Bdd bdd;
  bdd.manager = std::make_unique<BddManager>(&budget);
  for (const BasicEvent& e : tree.events) bdd.var_names.push_back(e.id);
  BddBuilder builder(tree, *bdd.manager);
  bdd.root = builder.build(tree.top);

  {
    Bdd reordered = smaller_diagram_for_sets(tree, bdd, budget);
    Bdd& sets = reordered.manager ? reordered : bdd;
    const NodeId cuts = minimal_solutions(*sets.manager, sets.root);
    const std::uint64_t cut_count = count_cut_sets(*sets.manager, cuts);
    if (cut_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(cut_count)};
    result.min_cut_sets = cut_sets_as_names(*sets.manager, cuts, sets.var_names);

    const Bdd dual = dual_bdd(sets, &budget);
    const NodeId paths = minimal_solutions(*dual.manager, dual.root);
    const std::uint64_t path_count = count_cut_sets(*dual.manager, paths);
    if (path_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(path_count)};
    result.min_path_sets = cut_sets_as_names(*dual.manager, paths, dual.var_names);
    budget.used -= dual.manager->size() - 2;  // its nodes are freed here
    if (reordered.manager) budget.used -= reordered.manager->size() - 2;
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

}  // namespace kolve
