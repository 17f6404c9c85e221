// analyze_process_engine: the derivation view of a static tree (cut sets
// against the exact BDD value) or of a dynamic tree (its Markov chain), or
// the reason why none can be shown; and its JSON form.
#include "kolve/process.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "kolve/build.hpp"
#include "kolve/checked_tree.hpp"
#include "kolve/markov.hpp"
#include "kolve/mcs.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/static_measures.hpp"
#include "kolve/structural_set_count.hpp"
#include "kolve/variable_order.hpp"
#include "markov_internal.hpp"

namespace kolve {

using nlohmann::ordered_json;

double min_cut_upper_bound(const std::vector<double>& probabilities, double rare_event_sum) {
  // 1 - prod(1 - P(K)) as the union of independent events added one at a
  // time, u = u + P(K) (1 - u): every term is positive, so the bound keeps
  // the relative accuracy of its terms, where the product of many factors
  // just below 1 keeps only the digits of its rounding. Term by term it is
  // at most the rare-event sum's term (P(K) (1 - u) <= P(K), and rounding
  // is monotone), so the bound never exceeds the sum formed in the same
  // order; the min only states it.
  double u = 0.0;
  // For sets at 0.1 and 0.2, u goes 0, 0.1, 0.1 + 0.2 * 0.9 = 0.28, against a plain sum of 0.3. An
  // empty list gives 0.
  for (double v : probabilities) u = u + v * (1.0 - u);
  return std::min(u, rare_event_sum);
}

namespace {
// Shared by the structural count and the count on the diagram, so either way of passing the limit
// gives the same wording and the same code.
ProcessView too_many_cut_sets_view(std::uint64_t count) {
  // The count saturates at 2^64 - 1: past it only a lower bound is known.
  const std::string how_many =
      count == std::numeric_limits<std::uint64_t>::max() ? std::string("超过 1.8×10¹⁹ 个") : std::to_string(count);
  return ProcessView{ProcessNotAvailable{"割集过多（" + how_many + "），无法展示推导", "too_many_cut_sets"}};
}
}  // namespace

// The limit is tested twice: first on the count told by the structure, which may be absent, then
// on the count taken from the diagram. A count equal to kMaxProcessCutSets is still listed; one
// more is refused.
ProcessView static_process_view(const Tree& tree, const CompiledTree& graph, NodeBudget* budget) {
  // Where the structure tells the count past the limit, no diagram is made.
  if (const std::optional<std::uint64_t> counted = StructuralSetCount(graph)(false, kMaxProcessCutSets);
      counted && *counted > kMaxProcessCutSets)
    return too_many_cut_sets_view(*counted);
  // The diagram in the variable order chosen from the tree's structure; its
  // variables carry the probabilities q_ordered.
  const std::vector<std::uint32_t> order = structural_event_order(graph);
  // The tree and the graph must be reordered by the same `order`: variable v of the diagram is
  // event v of `ordered`, and every probability lookup on the diagram relies on that.
  const Tree ordered = with_event_order(tree, order);
  const Bdd bdd = build_bdd(ordered, with_event_order(graph, order), budget);
  const NodeId cuts = minimal_solutions(*bdd.manager, bdd.root);
  const std::uint64_t count = count_cut_sets(*bdd.manager, cuts);
  // Counted before anything is listed, so the lister never writes out a family larger than the
  // limit.
  if (count > kMaxProcessCutSets) return too_many_cut_sets_view(count);
  const SetLister lister(bdd.var_names);
  const CutSetList sets = lister.list(*bdd.manager, cuts);
  // Two vectors of the same values: q follows the caller's event order and fills the event rows,
  // q_ordered follows the diagram's variables. Swapping them would give probabilities to the wrong
  // events without any error.
  const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
  const ProbabilityVector q_ordered = event_probabilities(ordered.events, ordered.task_time);

  StaticProcessView view;
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    const BasicEvent& e = tree.events[i];
    // A rate takes precedence over a given probability, as in event_probabilities_at, so
    // prob_input is left empty for such an event. With rate 0.001, prob 0.2 and task time 100, q
    // is 1 - exp(-0.1), about 0.095, and the 0.2 is not reported.
    view.event_probs.push_back({e.id, e.rate, e.rate ? std::nullopt : e.prob, q[i]});
  }
  // positions() is read per diagram variable, hence q_ordered here. p[i] belongs to set i of
  // `sets`, a pairing the rows below depend on.
  const std::vector<double> p = cut_set_probabilities(sets, lister.positions(), q_ordered);
  // -0.0 is the exact neutral element of floating-point addition: -0.0 + x is x even for x = -0.0.
  // With no cut sets the sum stays a zero, and the test sum > 0.0 below keeps the contributions
  // from dividing by it.
  double sum = -0.0;
  for (double v : p) sum = sum + v;
  // This sum may pass 1: three sets at 0.5 give 1.5, where the upper bound gives 0.5, 0.75, 0.875.
  view.top_rare_event = sum;
  view.top_upper_bound = min_cut_upper_bound(p, sum);
  view.top_exact = probability(bdd, bdd.root, q_ordered);
  for (std::size_t i = 0; i < sets.size(); ++i)
    view.cut_sets.push_back({sets.ids(i), p[i], sum > 0.0 ? p[i] / sum : 0.0});
  // Largest probability first; equal ones keep the lister's order. strong_order is a total order
  // even over NaN, which a plain < is not, and the sort needs a consistent order. It has to follow
  // the loop above, which pairs sets and p by index.
  std::stable_sort(view.cut_sets.begin(), view.cut_sets.end(), [](const CutSetRow& a, const CutSetRow& b) {
    return std::strong_order(b.probability, a.probability) < 0;
  });
  view.mttf = static_mttf(ordered, bdd);
  view.task_time = tree.task_time;
  view.method = kStaticProcessMethod;
  return ProcessView{std::move(view)};
}

// An empty optional means the chain has too many states, which the caller turns into a reason to
// show; other exploration errors come back as validation errors.
EngineResult<std::optional<DynamicProcessView>> ctmc_process_view(const Tree& tree, const CompiledTree& graph,
                                                                  std::size_t cap) {
  // Written as !(t > 0) so that a NaN task time is refused along with zero and negative ones.
  if (!tree.task_time || !(*tree.task_time > 0.0)) return ValidationErrors{ValidationError::missing_task_time()};
  const double t = *tree.task_time;
  const MarkovModel model = markov_model(tree, graph);
  auto explored = explore_states(model, t, true);
  if (auto* error = std::get_if<ValidationError>(&explored)) {
    if (error->kind == ValidationErrorKind::TooManyStates) return std::optional<DynamicProcessView>{};
    return ValidationErrors{*error};
  }
  const StateSpace& space = std::get<StateSpace>(explored);
  const std::size_t n = space.states.size();

  // Taken over every transition before the cap applies, so the absorbing flags, the levels and
  // lambda describe the whole chain and not just the states shown.
  std::vector<std::uint64_t> out_count(n, 0);
  std::vector<double> out_rate(n, -0.0);
  for (const Transition& tr : space.transitions) {
    ++out_count[tr.from];
    out_rate[tr.from] = out_rate[tr.from] + tr.rate;
  }

  DynamicProcessView view;
  const std::size_t shown = std::min(cap, n);
  for (std::size_t i = 0; i < shown; ++i) {
    StateRow row;
    row.index = i;
    for (std::uint32_t e = 0; e < tree.events.size(); ++e)
      if (space.states[i].failed & event_bit(e)) row.failed_events.push_back(tree.events[e].id);
    row.is_initial = i == space.initial;
    row.is_top_failed = space.top_failed[i];
    // A state whose successors all lie past the cap still has a nonzero out_count and is not
    // called absorbing.
    row.is_absorbing = out_count[i] == 0;
    view.states.push_back(std::move(row));
  }
  for (std::size_t k = 0; k < space.transitions.size(); ++k) {
    const Transition& tr = space.transitions[k];
    // Both ends must be among the shown states, or a row would point to an index that has none.
    // With two states shown, 0 -> 1 is kept and 1 -> 2 dropped. transition_events runs parallel to
    // transitions, hence the loop by k.
    if (tr.from < shown && tr.to < shown)
      view.transitions.push_back({tr.from, tr.to, tree.events[space.transition_events[k]].id, tr.rate});
  }
  // The map's ascending keys put the levels in order of failed events; a number of failures that
  // no state has gets no row. A state with failed bits 101 counts towards level 2.
  std::map<std::uint64_t, LevelRow> levels;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t failed_count = static_cast<std::uint64_t>(std::popcount(space.states[i].failed));
    LevelRow& level = levels[failed_count];
    level.failed_count = failed_count;
    ++level.states;
    if (space.top_failed[i]) ++level.top_failed_states;
    level.out_transitions += out_count[i];
  }
  for (const auto& [count, level] : levels) view.levels.push_back(level);
  // The largest total exit rate of a state: exits of 0.2 + 0.3 from one state and 0.4 from another
  // give 0.5. It stays 0 where there are no transitions.
  double lambda = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    if (out_count[i] > 0 && out_rate[i] > lambda) lambda = out_rate[i];
  view.lambda = lambda;

  // Solved from the tree and graph, not from the rows above, so the cap does not change either
  // figure. Errors are passed on before value() is read.
  EngineResult<double> top = ctmc_top_probability(tree, graph);
  if (top.has_validation_errors()) return top.validation_errors();
  if (top.has_failure()) return top.failure();
  EngineResult<Mttf> mttf = ctmc_mttf(tree, graph);
  if (mttf.has_validation_errors()) return mttf.validation_errors();
  if (mttf.has_failure()) return mttf.failure();
  view.top_probability = top.value();
  view.mttf = mttf.value();
  view.task_time = t;
  view.total_states = n;
  view.truncated = n > cap;
  view.method = kDynamicProcessMethod;
  return std::optional<DynamicProcessView>{std::move(view)};
}

// The order of the checks decides which answer a tree gets: validation errors come first, then the
// Monte Carlo reason, then missing probabilities. A Monte Carlo tree that also lacks probabilities
// is therefore reported as "monte_carlo".
EngineResult<ProcessView> analyze_process_engine(const Tree& tree, const EngineSettings& settings) {
  const CancelScope cancel(settings.cancel);
  try {
    CheckedTree checked = check_tree(tree);
    if (!checked.errors.empty()) return std::move(checked.errors);
    const bool dynamic = is_dynamic(tree);
    const SolveMethod method = tree.solve_method.value_or(SolveMethod::Auto);
    if (method == SolveMethod::MonteCarlo)
      return ProcessView{
          ProcessNotAvailable{dynamic ? kProcessMonteCarloDynamic : kProcessMonteCarloStatic, "monte_carlo"}};
    if (!find_missing_prob_events(tree.events).empty())
      return ProcessView{ProcessNotAvailable{kProcessMissingProb, "missing_prob"}};
    if (dynamic) {
      EngineResult<std::optional<DynamicProcessView>> view = ctmc_process_view(tree, checked.graph, kProcessStateCap);
      if (view.has_validation_errors()) return view.validation_errors();
      if (view.has_failure()) {
        // Only under Auto does a stiff chain become a reason to show; with any other method that
        // gets here the failure itself is returned.
        if (method == SolveMethod::Auto && view.failure().stiff_chain)
          return ProcessView{ProcessNotAvailable{kProcessStiffChain, "stiff_chain"}};
        return view.failure();
      }
      if (!view.value())
        return ProcessView{
            ProcessNotAvailable{method == SolveMethod::Exact ? kProcessTooManyStatesExact : kProcessTooManyStates,
                                method == SolveMethod::Exact ? "too_many_states_exact" : "too_many_states"}};
      return ProcessView{std::move(*std::move(view).value())};
    }
    // Declared here so that it outlives the diagram, which static_process_view makes and destroys
    // within the call. An exceeded budget leaves as an exception and becomes a failure in the
    // catch below.
    NodeBudget budget = node_budget(settings);
    return static_process_view(tree, checked.graph, &budget);
  } catch (...) {
    return failure_from_current_exception();
  }
}

namespace {

// Starting from array() makes an empty list come out as [], where a default-constructed value
// would be null. The row lists below start the same way.
ordered_json ids_json(const std::vector<std::string>& ids) {
  ordered_json a = ordered_json::array();
  for (const std::string& id : ids) a.push_back(id);
  return a;
}

ordered_json static_json(const StaticProcessView& v) {
  ordered_json events = ordered_json::array();
  for (const EventProbRow& r : v.event_probs)
    events.push_back({{"id", r.id},
                      {"rate", optional_double_json(r.rate)},
                      {"prob_input", optional_double_json(r.prob_input)},
                      {"q", double_json(r.q)}});
  ordered_json sets = ordered_json::array();
  for (const CutSetRow& r : v.cut_sets)
    sets.push_back({{"events", ids_json(r.events)},
                    {"probability", double_json(r.probability)},
                    {"contribution", double_json(r.contribution)}});
  // ordered_json keeps insertion order, so the order of the keys here is their order in the
  // output.
  return {{"kind", "static"},
          {"event_probs", std::move(events)},
          {"cut_sets", std::move(sets)},
          {"task_time", optional_double_json(v.task_time)},
          {"top_exact", double_json(v.top_exact)},
          {"top_rare_event", double_json(v.top_rare_event)},
          {"top_upper_bound", double_json(v.top_upper_bound)},
          {"mttf", mttf_json(v.mttf)},
          {"method", v.method}};
}

ordered_json dynamic_json(const DynamicProcessView& v) {
  ordered_json states = ordered_json::array();
  for (const StateRow& r : v.states)
    states.push_back({{"index", r.index},
                      {"failed_events", ids_json(r.failed_events)},
                      {"is_initial", r.is_initial},
                      {"is_top_failed", r.is_top_failed},
                      {"is_absorbing", r.is_absorbing}});
  ordered_json transitions = ordered_json::array();
  for (const TransitionRow& r : v.transitions)
    transitions.push_back({{"from", r.from}, {"to", r.to}, {"event", r.event}, {"rate", double_json(r.rate)}});
  ordered_json levels = ordered_json::array();
  for (const LevelRow& r : v.levels)
    levels.push_back({{"failed_count", r.failed_count},
                      {"states", r.states},
                      {"top_failed_states", r.top_failed_states},
                      {"out_transitions", r.out_transitions}});
  return {{"kind", "dynamic"},
          {"states", std::move(states)},
          {"transitions", std::move(transitions)},
          {"lambda", double_json(v.lambda)},
          {"task_time", double_json(v.task_time)},
          {"top_probability", double_json(v.top_probability)},
          {"mttf", mttf_json(v.mttf)},
          {"total_states", v.total_states},
          {"truncated", v.truncated},
          {"levels", std::move(levels)},
          {"method", v.method}};
}

}  // namespace

// "kind" tells a reader which of the three forms follows; the last std::get relies on the two
// other alternatives having been ruled out.
ordered_json process_view_json(const ProcessView& view) {
  if (const auto* s = std::get_if<StaticProcessView>(&view.view)) return static_json(*s);
  if (const auto* d = std::get_if<DynamicProcessView>(&view.view)) return dynamic_json(*d);
  const ProcessNotAvailable& na = std::get<ProcessNotAvailable>(view.view);
  return {{"kind", "not_available"}, {"reason", na.reason}, {"code", na.code}};
}

std::string write_process_view(const ProcessView& view) {
  // Compact, on one line, with non-ASCII text left as UTF-8. The replace handler puts U+FFFD for
  // invalid bytes, for example in an event id, where the default handler would throw.
  return process_view_json(view).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kolve
