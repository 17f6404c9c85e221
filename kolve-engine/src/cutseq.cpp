// The search for minimal cut sequences: a product of event probabilities for
// sets away from dynamic gates, an exhaustive breadth-first search of the
// failure orders of other small candidate sets solved as a Markov chain, and
// a bounded depth-first enumeration for the rest.
#include "kolve/cutseq.hpp"

#include "kolve/analysis_limits.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "kolve/build.hpp"
#include "kolve/markov.hpp"
#include "kolve/mcs.hpp"
#include "kolve/skeleton.hpp"
#include "kolve/variable_order.hpp"
#include "markov_internal.hpp"

namespace kolve {

namespace {

using Rows = std::vector<CutSequence>;

struct SearchNode {
  std::vector<std::uint32_t> order;
  MarkovState state;
};

// What every candidate set's search shares.
struct Search {
  const Tree& tree;
  const MarkovModel& model;
  double t;
  std::vector<std::optional<double>> base_rate;  // by event index
  MarkovState start;
  bool start_top_failed = false;
  std::vector<bool> under_dynamic;  // by event index: some ancestor is dynamic
  // By event index: some ancestor is a spare or seq gate or the event feeds
  // an fdep (its rate, its failure or its order rules depend on others).
  std::vector<bool> under_rate_rules;

  std::string id(std::uint32_t e) const { return tree.events[e].id; }

  // The events of C that can fail, in C's order, with their base rates.
  std::vector<EventRate> rates_of(const std::vector<std::uint32_t>& set) const {
    std::vector<EventRate> rates;
    for (std::uint32_t e : set)
      if (base_rate[e]) rates.push_back({e, *base_rate[e]});
    return rates;
  }

  bool top_failed(const MarkovState& s) const {
    return is_failed(model, model.top, s.failed, s.pand_order, s.spare_slots);
  }
};

// Events below the dynamic gates, or below those that are not pand gates.
std::vector<bool> events_under_dynamic_gates(const Tree& tree, const MarkovModel& model, bool pand_too = true) {
  std::vector<bool> under(tree.events.size(), false);
  std::vector<bool> seen(model.gates.size(), false);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t g = 0; g < model.gates.size(); ++g)
    if (model.gates[g].kind >= GateKind::Pand && (pand_too || model.gates[g].kind != GateKind::Pand)) {
      seen[g] = true;
      stack.push_back(g);
    }
  while (!stack.empty()) {
    const std::uint32_t g = stack.back();
    stack.pop_back();
    for (const NodeRef& ref : model.gates[g].inputs) {
      if (ref.kind == NodeRef::Kind::Event) {
        under[ref.index] = true;
      } else if (ref.kind == NodeRef::Kind::Gate && !seen[ref.index]) {
        seen[ref.index] = true;
        stack.push_back(ref.index);
      }
    }
  }
  return under;
}

std::uint64_t mask_of(const std::vector<std::uint32_t>& set) {
  std::uint64_t mask = 0;
  for (std::uint32_t e : set) mask |= event_bit(e);
  return mask;
}

// Appends to `order` every event of the set that failed between two words
// (other than `except`), in the set's order.
void append_newly_failed(std::vector<std::uint32_t>& order, const std::vector<std::uint32_t>& set, std::uint64_t before,
                         std::uint64_t after, std::uint32_t except) {
  for (std::uint32_t v : set)
    if (v != except && (after & event_bit(v)) && !(before & event_bit(v))) order.push_back(v);
}

std::vector<std::string> names(const Search& s, const std::vector<std::uint32_t>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (std::uint32_t e : events) out.push_back(s.id(e));
  return out;
}

double factorial(std::size_t m) {
  double f = 1.0;
  for (std::size_t i = 2; i <= m; ++i) f *= static_cast<double>(i);
  return f;
}

// An order of at most 7 events of a set as one word: 3 bits per position in
// the set (plus 1, so 0 ends the order).
std::uint64_t order_key(const std::vector<std::uint32_t>& order, const std::vector<std::uint32_t>& set) {
  std::uint64_t key = 0;
  for (std::uint32_t e : order) {
    const auto at = static_cast<std::uint64_t>(std::find(set.begin(), set.end(), e) - set.begin());
    key = (key << 3) | (at + 1);
  }
  return key;
}

void exhaustive_rows(const Search& s, const std::vector<std::uint32_t>& set, const std::vector<std::string>& ids,
                     Rows& rows) {
  const std::uint64_t mask = mask_of(set);
  const std::vector<EventRate> rates = s.rates_of(set);
  std::vector<SearchNode> nodes{{{}, s.start}};
  StateSpace space;
  space.top_failed.push_back(s.start_top_failed);
  std::unordered_map<std::uint64_t, std::uint32_t> number{{0, 0}};
  std::deque<std::uint32_t> queue{0};
  std::vector<OutgoingTransition> out;
  std::vector<std::uint8_t> before_values, after_values;
  std::vector<std::uint32_t> order;
  while (!queue.empty()) {
    const std::uint32_t n = queue.front();
    queue.pop_front();
    const MarkovState state = nodes[n].state;
    if ((state.failed & mask) == mask) continue;
    outgoing_transitions(s.model, rates, state, out, before_values, after_values);
    for (const OutgoingTransition& child : out) {
      order = nodes[n].order;
      order.push_back(child.event);
      append_newly_failed(order, set, state.failed, child.to.failed, child.event);
      auto [it, fresh] = number.emplace(order_key(order, set), static_cast<std::uint32_t>(nodes.size()));
      if (fresh) {
        nodes.push_back({order, child.to});
        space.top_failed.push_back(child.top_failed);
        queue.push_back(it->second);
      }
      space.transitions.push_back({n, it->second, child.rate});
    }
  }
  for (const SearchNode& node : nodes) space.states.push_back(node.state);
  space.initial = 0;
  const std::vector<double> p = transient_probabilities(space, s.t);

  std::vector<std::uint32_t> winners;
  for (std::uint32_t n = 0; n < nodes.size(); ++n)
    if ((nodes[n].state.failed & mask) == mask && space.top_failed[n]) winners.push_back(n);
  if (winners.empty()) return;
  const auto summed = [&] {
    double sum = 0.0;
    for (std::uint32_t w : winners) sum = sum + p[w];
    return sum;
  };
  if (set.size() == 1 || static_cast<double>(winners.size()) == factorial(nodes[winners[0]].order.size())) {
    rows.push_back({ids, false, summed()});
    return;
  }
  for (std::uint32_t w : winners) rows.push_back({names(s, nodes[w].order), true, p[w]});
}

bool fails_in_any_order(const Search& s, const std::vector<std::uint32_t>& set) {
  if (std::any_of(set.begin(), set.end(), [&](std::uint32_t e) { return s.under_rate_rules[e]; })) return false;
  // No pand gate may count: an order word of 0 holds every one working.
  return is_failed(s.model, s.model.top, s.start.failed | mask_of(set), 0, s.start.spare_slots);
}

void product_rows(const Search& s, const std::vector<std::uint32_t>& set, const std::vector<std::string>& ids,
                  Rows& rows) {
  double product = 1.0;
  for (std::uint32_t e : set) {
    if (s.start.failed & event_bit(e)) continue;  // failed from the start
    if (!s.base_rate[e]) return;                  // can never fail: no row
    product = product * (1.0 - std::exp(-(*s.base_rate[e] * s.t)));
  }
  rows.push_back({ids, false, product});
}

// The probability that the set's events fail in exactly this order by T,
// while no event outside the set can fail.
CutSequence ordered_row(const Search& s, const std::vector<std::uint32_t>& set,
                        const std::vector<std::uint32_t>& order) {
  const std::size_t n = order.size();
  StateSpace chain;
  chain.states.assign(n + 2, MarkovState{0, 0, 0});
  chain.top_failed.assign(n + 2, false);
  std::uint64_t failed = s.start.failed;
  std::uint64_t slots = s.start.spare_slots;
  std::vector<std::uint32_t> listed;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t e = order[k];
    double competing = 0.0;
    for (std::uint32_t v : set) {
      if (v == e || (failed & event_bit(v)) || (s.model.seq_predecessors[v] & ~failed) || !s.base_rate[v]) continue;
      const double x = effective_rate(s.model, v, *s.base_rate[v], slots);
      if (x > 0.0) competing = competing + x;
    }
    const double own = s.base_rate[e] ? effective_rate(s.model, e, *s.base_rate[e], slots) : 0.0;
    const auto from = static_cast<std::uint32_t>(k);
    if (own > 0.0) chain.transitions.push_back({from, from + 1, own});
    if (competing > 0.0) chain.transitions.push_back({from, static_cast<std::uint32_t>(n + 1), competing});
    const std::uint64_t after = close_fdeps(s.model, failed | event_bit(e), ~std::uint64_t{0}, slots);
    listed.push_back(e);
    append_newly_failed(listed, set, failed, after, e);
    slots = settle_spares(s.model, after, slots);
    failed = after;
  }
  chain.initial = 0;
  const std::vector<double> p = transient_probabilities(chain, s.t);
  return {names(s, listed), true, p[n]};
}

// false when a limit was passed.
bool enumerated_rows(const Search& s, const std::vector<std::uint32_t>& set, Rows& rows) {
  const std::uint64_t mask = mask_of(set);
  const std::vector<EventRate> rates = s.rates_of(set);
  const std::uint64_t all_failed = close_fdeps(s.model, s.start.failed | mask, ~std::uint64_t{0}, s.start.spare_slots);
  std::vector<SearchNode> stack{{{}, s.start}};
  std::uint64_t taken = 0;
  std::vector<std::vector<std::uint32_t>> found;
  std::vector<OutgoingTransition> out;
  while (!stack.empty()) {
    SearchNode node = std::move(stack.back());
    stack.pop_back();
    if (++taken > kMaxSequenceNodesTaken) return false;
    if ((node.state.failed & mask) == mask) {
      if (s.top_failed(node.state)) {
        found.push_back(std::move(node.order));
        if (found.size() > kMaxSequenceOrders) return false;
      }
      continue;
    }
    outgoing_transitions(s.model, rates, node.state, out);
    for (const OutgoingTransition& child : out) {
      const std::uint64_t slots = settle_spares(s.model, all_failed, child.to.spare_slots);
      if (!is_failed(s.model, s.model.top, all_failed, child.to.pand_order, slots)) continue;
      std::vector<std::uint32_t> order = node.order;
      order.push_back(child.event);
      stack.push_back({std::move(order), child.to});
    }
  }
  for (const auto& order : found) rows.push_back(ordered_row(s, set, order));
  return true;
}

bool row_before(const CutSequence& a, const CutSequence& b) {
  const double pa = a.probability.value_or(0.0);
  const double pb = b.probability.value_or(0.0);
  if (pa > pb) return true;
  if (pb > pa) return false;
  if (a.events.size() != b.events.size()) return a.events.size() < b.events.size();
  return a.events < b.events;  // std::string compares bytewise; a prefix first
}

}  // namespace

EngineResult<std::optional<std::vector<CutSequence>>> find_cut_sequences(const Tree& tree, const CompiledTree& graph,
                                                                         NodeBudget* budget, CutSequenceLimit* limit) {
  const auto gave_up = [limit](CutSequenceLimit why) {
    if (limit) *limit = why;
    return std::optional<std::vector<CutSequence>>{};
  };
  if (!tree.task_time || !(*tree.task_time > 0.0)) return ValidationErrors{ValidationError::missing_task_time()};
  const double t = *tree.task_time;

  CutSetList candidates;
  std::vector<std::uint32_t> event_at;  // position in the candidates' table -> event index
  {
    const SkeletonDiagram skeleton = skeleton_diagram(tree, graph, budget);
    const NodeId cuts = minimal_solutions(*skeleton.bdd.manager, skeleton.bdd.root);
    const bool over = count_cut_sets(*skeleton.bdd.manager, cuts) > kMaxSequenceCandidateSets;
    if (!over) {
      const SetLister lister(skeleton.bdd.var_names);
      candidates = lister.list(*skeleton.bdd.manager, cuts);
      event_at.assign(skeleton.order.size(), 0);
      for (std::uint32_t v = 0; v < skeleton.order.size(); ++v) event_at[lister.positions()[v]] = skeleton.order[v];
    }
    if (budget) budget->used -= skeleton.bdd.manager->size() - 2;
    if (over) return gave_up(CutSequenceLimit::TooManyCutSets);
  }

  const MarkovModel model = markov_model(tree, graph);
  if (model.spares.size() > kMaxSequenceSpares) return gave_up(CutSequenceLimit::ModelTooLarge);
  // The searches step on the model's 64-bit words.
  if (markov_model_refusal(model)) return gave_up(CutSequenceLimit::ModelTooLarge);

  Search search{tree,
                model,
                t,
                {},
                {},
                false,
                events_under_dynamic_gates(tree, model),
                events_under_dynamic_gates(tree, model, false)};
  search.base_rate.assign(tree.events.size(), std::nullopt);
  for (const EventRate& er : failure_rates(tree.events, t)) search.base_rate[er.event] = er.rate;
  search.start = initial_state(model, &search.start_top_failed);

  try {
    Rows rows;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      throw_if_cancelled();
      const std::vector<std::string> ids = candidates.ids(k);
      std::vector<std::uint32_t> set;
      set.reserve(ids.size());
      candidates.for_each_event(k, [&](std::uint32_t position) { set.push_back(event_at[position]); });
      // A set away from every dynamic gate fails the top in any order: its
      // one row is the product of its events' probabilities, whatever its
      // size (a large static skeleton has tens of thousands of such sets).
      // So does a set whose events fail at their own rates under no rule
      // but pand gates, when it fails the top with every pand gate working.
      if (std::none_of(set.begin(), set.end(), [&](std::uint32_t e) { return search.under_dynamic[e]; }) ||
          fails_in_any_order(search, set)) {
        product_rows(search, set, ids, rows);
      } else if (set.size() <= kMaxExhaustiveSequenceSet) {
        exhaustive_rows(search, set, ids, rows);
      } else if (!enumerated_rows(search, set, rows)) {
        return gave_up(CutSequenceLimit::SetTooLarge);
      }
    }
    std::stable_sort(rows.begin(), rows.end(), row_before);
    return std::optional<std::vector<CutSequence>>{std::move(rows)};
  } catch (const UniformizationLimitExceeded&) {
    // A chain of the search too stiff to solve: the search gives up like at
    // its other limits, and the rest of the analysis stands.
    return gave_up(CutSequenceLimit::StiffChain);
  }
}

}  // namespace kolve
