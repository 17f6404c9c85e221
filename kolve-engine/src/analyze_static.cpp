// The static BDD road of the tree analysis.
#include <unordered_map>
#include <algorithm>
#include <optional>

#include "kolve/build.hpp"
#include "kolve/structural_set_count.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "kolve/order_race.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/static_measures.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

constexpr std::uint64_t kMaxSets = 100000;

// The too-many-sets answer when the structure's counts already decide it:
// the cut sets first, the path sets only once the cut sets are known to pass.
std::optional<ValidationErrors> too_many_sets_by_structure(const CompiledTree& graph, std::uint64_t limit) {
  StructuralSetCount count(graph);
  const std::optional<std::uint64_t> cuts = count(false, limit);
  if (!cuts) return std::nullopt;
  if (*cuts > limit) return ValidationErrors{ValidationError::too_many_cut_sets(*cuts)};
  const std::optional<std::uint64_t> paths = count(true, limit);
  if (paths && *paths > limit) return ValidationErrors{ValidationError::too_many_cut_sets(*paths)};
  return std::nullopt;
}

// The analysis with variable i = event i of the given tree, on its diagram
// built by `builder` into bdd (root set).
EngineResult<TreeAnalysis> analyze_built(const Tree& tree, Bdd& bdd, BddBuilder& builder) {
  TreeAnalysis result;
  result.missing_prob_events = find_missing_prob_events(tree.events);
  std::optional<ProbabilityVector> q;
  if (result.missing_prob_events.empty()) {
    q = event_probabilities(tree.events, tree.task_time);
    // The gates the top does not reach are built here; the store may be
    // collected meanwhile, so the top's id is read again from the memo.
    result.node_probabilities = static_node_probabilities(tree, *q, builder);
    bdd.root = builder.build_top();
  }
  builder.release_readings();
  // The rest reads the top's diagram only: the gates' nodes below it, most
  // of the store on trees whose top is far smaller than its gates, go before
  // the sets are made. The builder's memo names the dropped ids and is not
  // used again.
  bdd.root = bdd.manager->keep_only(2, bdd.root);
  const SetLister lister(bdd.var_names);
  // The families of cut and path sets are scratch nodes above the diagram's
  // own, dropped once listed.
  const std::size_t diagram_size = bdd.manager->size();
  {
    const NodeId made = minimal_solutions(*bdd.manager, bdd.root);
    const NodeId cuts = bdd.manager->keep_only(diagram_size, made);
    const std::uint64_t cut_count = count_cut_sets(*bdd.manager, cuts);
    if (cut_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(cut_count)};
    result.min_cut_sets = lister.list(*bdd.manager, cuts);
    bdd.manager->truncate(diagram_size);
  }
  {
    // The path sets are the dual's minimal solutions, read off the same
    // diagram with its branches swapped.
    const NodeId made = minimal_dual_solutions(*bdd.manager, bdd.root);
    bdd.manager->release_tables();  // the large family is moved and listed with the store only
    const NodeId paths = bdd.manager->keep_only(diagram_size, made);
    const std::uint64_t path_count = count_cut_sets(*bdd.manager, paths);
    if (path_count > kMaxSets) return ValidationErrors{ValidationError::too_many_cut_sets(path_count)};
    result.min_path_sets = lister.list(*bdd.manager, paths);
    bdd.manager->truncate(diagram_size);
  }

  CompactBdd compact(*bdd.manager, {bdd.root});
  result.structural_importance = structural_importance_list(bdd, compact);
  if (q) {
    Quantitative quantitative;
    ImportanceLists lists = importance_lists(bdd, compact, *q, &quantitative.top_probability);
    quantitative.cut_set_probability = cut_set_probabilities(result.min_cut_sets, lister.positions(), *q);
    quantitative.birnbaum = std::move(lists.birnbaum);
    quantitative.fussell_vesely = std::move(lists.fussell_vesely);
    quantitative.raw = std::move(lists.raw);
    quantitative.rrw = std::move(lists.rrw);
    quantitative.mttf = static_mttf(tree, bdd);
    result.quantitative = std::move(quantitative);
  }
  return result;
}

// Rows of per-event lists back in the order of the tree's own events list.
// The analysis of the reordered tree lists them in its own event order (a
// row per event, or fewer), so each row's place is found by walking that
// order alongside; rows in any other order fall back to a lookup by id.
class EventListOrder {
 public:
  EventListOrder(const Tree& tree, const Tree& ordered, const std::vector<std::uint32_t>& order)
      : tree_(tree), ordered_(ordered), order_(order) {}
  void restore(std::vector<ImportanceEntry>& rows) const {
    restore_range(rows, rows.size(), [](const ImportanceEntry& e) -> const std::string& { return e.event; });
  }
  // Node probabilities: the event rows come first, then the gate rows in
  // the gates' order, which the variable order does not touch.
  void restore_event_rows(std::vector<NodeProbability>& rows, std::size_t events) const {
    restore_range(rows, std::min(events, rows.size()),
                  [](const NodeProbability& n) -> const std::string& { return n.node_id; });
  }

 private:
  // A stable sort of rows[0, count) by the position of their event in the
  // tree's events list.
  template <class Row, class Id>
  void restore_range(std::vector<Row>& rows, std::size_t count, Id id) const {
    const std::size_t n = ordered_.events.size();
    std::vector<std::size_t> at(count);
    std::size_t j = 0;
    bool walked = true;
    for (std::size_t i = 0; i < count && walked; ++i) {
      while (j < n && ordered_.events[j].id != id(rows[i])) ++j;
      walked = j < n;
      if (walked) at[i] = order_[j++];
    }
    std::vector<Row> sorted;
    sorted.reserve(count);
    if (walked) {
      // Distinct places within the events list: placed directly.
      std::vector<std::size_t> row_at(n, count);
      for (std::size_t i = 0; i < count; ++i) row_at[at[i]] = i;
      for (std::size_t r : row_at)
        if (r < count) sorted.push_back(std::move(rows[r]));
    } else {
      std::unordered_map<std::string_view, std::size_t> position;
      for (std::size_t i = 0; i < tree_.events.size(); ++i) position.try_emplace(tree_.events[i].id, i);
      std::vector<std::pair<std::size_t, std::size_t>> keyed(count);
      for (std::size_t i = 0; i < count; ++i) {
        auto it = position.find(id(rows[i]));
        keyed[i] = {it == position.end() ? position.size() : it->second, i};
      }
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& k : keyed) sorted.push_back(std::move(rows[k.second]));
    }
    std::move(sorted.begin(), sorted.end(), rows.begin());
  }
  const Tree& tree_;
  const Tree& ordered_;
  const std::vector<std::uint32_t>& order_;
};

}  // namespace

EngineResult<TreeAnalysis> analyze_static_tree_bdd_in_event_order(const Tree& tree, const CompiledTree& graph,
                                                                  const EngineSettings& settings) {
  if (std::optional<ValidationErrors> refused = too_many_sets_by_structure(graph, kMaxSets)) return *refused;
  NodeBudget budget = node_budget(settings);
  Bdd bdd;
  bdd.manager = std::make_unique<BddManager>(&budget, graph.size());
  for (const BasicEvent& e : tree.events) bdd.var_names.push_back(e.id);
  const std::optional<ProbabilityVector> q = event_probabilities_if_given(tree);
  BddBuilder builder(graph, *bdd.manager, q ? &*q : nullptr, BuildCollection{true});
  bdd.root = builder.build_top();
  return analyze_built(tree, bdd, builder);
}

EngineResult<TreeAnalysis> analyze_static_tree_bdd(const Tree& tree, const CompiledTree& graph,
                                                   const EngineSettings& settings) {
  std::vector<std::uint32_t> first_order = structural_event_order(graph);
  // The structure's count as the first order's graph gives it.
  if (std::optional<ValidationErrors> refused =
          too_many_sets_by_structure(with_event_order(graph, first_order), kMaxSets))
    return *refused;
  // Smallest first on the coalesced graph (up to 4× fewer steps and nodes
  // on the large shared trees, where its gates nest deep), largest first on
  // the tree's own (on the trees it wins, the nested gates combine in fewer
  // steps than their merged inputs).
  const std::unique_ptr<OrderedDiagram> diagram =
      race_orders(tree, graph, std::move(first_order), settings, RaceSteps{},
                  RaceGraphs{BuildGraph::Coalesced, BuildGraph::AsGiven});
  const Tree& ordered = diagram->tree;
  EngineResult<TreeAnalysis> analysed = analyze_built(ordered, diagram->bdd, diagram->builder);
  if (!analysed.has_value()) return analysed;
  TreeAnalysis result = std::move(analysed).value();
  const EventListOrder order(tree, ordered, diagram->order);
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
