// Building the Markov model of a dynamic tree and its failure logic.
#include <algorithm>
#include <cmath>
#include <span>

#include "kolve/markov.hpp"
#include "markov_internal.hpp"

namespace kolve {

namespace {

// Gate positions ordered so that every gate comes after the gates it lists
// (iterative depth-first post-order; the tree is validated, so acyclic).
std::vector<std::uint32_t> bottom_up_order(const MarkovModel& model) {
  // Each stack entry pairs a gate with the position of its next unread input. A gate is appended
  // only once that position has passed its last input, so by then its input gates are already in
  // the order.
  const std::size_t n = model.gates.size();
  std::vector<std::uint32_t> order;
  order.reserve(n);
  std::vector<std::uint8_t> mark(n, 0);  // 0 new, 1 on stack, 2 done
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (mark[root]) continue;
    stack.push_back({root, 0});
    mark[root] = 1;
    while (!stack.empty()) {
      auto& [g, next] = stack.back();
      const auto& inputs = model.gates[g].inputs;
      if (next < inputs.size()) {
        // The position must advance before the push below: push_back may reallocate the stack and
        // leave g and next dangling, which is also why the loop continues straight afterwards.
        const NodeRef in = inputs[next++];
        if (in.kind == NodeRef::Kind::Gate && mark[in.index] == 0) {
          mark[in.index] = 1;
          stack.push_back({in.index, 0});
        }
        continue;
      }
      mark[g] = 2;
      order.push_back(g);
      stack.pop_back();
    }
  }
  return order;
}

}  // namespace

// Graph nodes number the events first and the gates after them. Anything else is a constant, whose
// index carries its truth value: 1 for true, 0 for false.
NodeRef node_ref(const CompiledTree& graph, GraphNode node) {
  if (node < graph.events) return {NodeRef::Kind::Event, node};
  if (graph.is_gate(node)) return {NodeRef::Kind::Gate, graph.gate_of(node)};
  return {NodeRef::Kind::Constant, node == kGraphTrue ? 1u : 0u};
}

// Translates the graph into bit masks and lists for the chain. The model keeps a pointer to the
// tree, not a copy, so the tree must outlive it.
MarkovModel markov_model(const Tree& tree, const CompiledTree& graph) {
  MarkovModel model;
  model.tree = &tree;
  const auto inputs_of = [&](std::uint32_t j) {
    return std::span<const GraphNode>(graph.inputs.data() + graph.first_input[j],
                                      graph.first_input[j + 1] - graph.first_input[j]);
  };
  const auto is_event = [&](GraphNode n) { return n < graph.events; };

  model.is_standby.assign(graph.events, false);
  model.gates.resize(graph.gates);
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (graph.kind[j] != GateKind::Spare) continue;
    std::vector<std::uint32_t> units;
    // Inputs that are gates are skipped; the first event is the primary and the rest are standbys
    // in order of preference.
    for (GraphNode in : inputs_of(j))
      if (is_event(in)) units.push_back(in);
    // A spare gate without event inputs gets no entry in model.spares, and evaluate_gate reports
    // it as working when it has no position.
    if (units.empty()) continue;
    SpareGate spare;
    spare.primary = units.front();
    spare.standbys.assign(units.begin() + 1, units.end());
    // One event may be a standby of several gates, or the primary of one and a standby of another;
    // a single listing as standby is enough to set the mark.
    for (std::uint32_t s : spare.standbys) model.is_standby[s] = true;
    model.largest_standby_count = std::max(model.largest_standby_count, spare.standbys.size());
    model.gates[j].spare_position = static_cast<int>(model.spares.size());
    model.spares.push_back(std::move(spare));
  }

  // Sequence constraints: the union of the predecessors that every seq gate
  // gives an event, never the event itself.
  model.seq_predecessors.assign(graph.events, 0);
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (graph.kind[j] != GateKind::Seq) continue;
    // For inputs that are events 3, 5 and 7, event 5 gets mask 8 (bit 3) and event 7 gets mask 40
    // (bits 3 and 5). Event 3 gets nothing from this gate.
    std::uint64_t before = 0;
    for (GraphNode e : inputs_of(j)) {
      if (!is_event(e)) continue;
      // An event listed twice would otherwise wait for its own failure and never fail. event_bit
      // gives 0 from index 64 on, so these masks only describe the first 64 events.
      model.seq_predecessors[e] |= before & ~event_bit(e);
      before |= event_bit(e);
    }
  }

  // Compiled gates; the pand gates numbered in gate order.
  int pand_bit = 0;
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    CompiledGate& cg = model.gates[j];
    cg.kind = graph.kind[j];
    cg.k = graph.k[j];
    cg.inputs.reserve(inputs_of(j).size());
    for (GraphNode in : inputs_of(j)) cg.inputs.push_back(node_ref(graph, in));
    if (cg.kind == GateKind::Pand) {
      // The number is the gate's bit in the pand order word, so it has to stay the same for the
      // life of the model.
      cg.pand_bit = pand_bit++;
      model.pand_gates.push_back(j);
    }
  }
  // Has to follow the loop above, because the order is read from the compiled inputs.
  model.eval_order = bottom_up_order(model);
  model.top = node_ref(graph, graph.top);

  // Functional dependencies: any node may trigger; dependents are the basic
  // events among the later inputs.
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (graph.kind[j] != GateKind::Fdep || inputs_of(j).empty()) continue;
    FdepLink link;
    link.trigger = node_ref(graph, inputs_of(j).front());
    for (GraphNode in : inputs_of(j).subspan(1))
      if (is_event(in)) link.dependents |= event_bit(in);
    model.fdeps.push_back(link);
  }
  return model;
}

// The values are read only for a gate, so they may be empty for an event or a constant. For a gate
// they must already hold its result for this same state.
bool node_failed(const MarkovModel&, NodeRef node, const MarkovState& state, const std::vector<std::uint8_t>& values) {
  switch (node.kind) {
    case NodeRef::Kind::Event: return (state.failed & event_bit(node.index)) != 0;
    case NodeRef::Kind::Constant: return node.index != 0;
    case NodeRef::Kind::Gate: return values[node.index] != 0;
  }
  return false;
}

bool evaluate_gate(const MarkovModel& model, const CompiledGate& gate, const MarkovState& state,
                   const std::vector<std::uint8_t>& values) {
  switch (gate.kind) {
    // With no inputs this is true, and an or with no inputs is false. normalise_gates relies on
    // that to write constant gates as an empty and or an empty or.
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Seq:
      for (const NodeRef& in : gate.inputs)
        if (!node_failed(model, in, state, values)) return false;
      return true;
    case GateKind::Or:
      for (const NodeRef& in : gate.inputs)
        if (node_failed(model, in, state, values)) return true;
      return false;
    case GateKind::Vote: {
      std::uint64_t count = 0;
      for (const NodeRef& in : gate.inputs)
        if (node_failed(model, in, state, values)) ++count;
      return count >= gate.k;
    }
    // The order bit alone does not mean failure: it says that the order has not been broken so
    // far, and all inputs must have failed as well.
    case GateKind::Pand:
      if (!pand_bit_set(state.pand_order, gate.pand_bit)) return false;
      for (const NodeRef& in : gate.inputs)
        if (!node_failed(model, in, state, values)) return false;
      return true;
    // The inputs are not consulted. The slot decides, so a new failure shows here only after
    // settle_spares has moved the slot to kSpareFailedSlot.
    case GateKind::Spare:
      return gate.spare_position >= 0 &&
             spare_slot(state.spare_slots, static_cast<std::size_t>(gate.spare_position)) == kSpareFailedSlot;
    case GateKind::Fdep: return false;
  }
  return false;
}

void evaluate_gates(const MarkovModel& model, const MarkovState& state, std::vector<std::uint8_t>& values) {
  values.resize(model.gates.size());
  // Following eval_order means a gate reads only values written in this pass, so whatever the
  // buffer held from an earlier state does no harm.
  for (std::uint32_t g : model.eval_order) values[g] = evaluate_gate(model, model.gates[g], state, values) ? 1 : 0;
}

std::vector<std::uint8_t> gate_values(const MarkovModel& model, const MarkovState& state) {
  std::vector<std::uint8_t> values;
  evaluate_gates(model, state, values);
  return values;
}

bool is_failed(const MarkovModel& model, NodeRef node, std::uint64_t failed, std::uint64_t pand_order,
               std::uint64_t spare_slots) {
  const MarkovState state{failed, pand_order, spare_slots};
  // Events and constants need no gate values, which saves evaluating the whole tree.
  if (node.kind != NodeRef::Kind::Gate) return node_failed(model, node, state, {});
  return node_failed(model, node, state, gate_values(model, state));
}

std::uint32_t count_failed_inputs(const MarkovModel& model, const std::vector<NodeRef>& inputs, std::uint64_t failed,
                                  std::uint64_t pand_order, std::uint64_t spare_slots) {
  const MarkovState state{failed, pand_order, spare_slots};
  const std::vector<std::uint8_t> values = gate_values(model, state);
  std::uint32_t count = 0;
  for (const NodeRef& in : inputs)
    if (node_failed(model, in, state, values)) ++count;
  return count;
}

// A rate takes precedence over a probability, even a rate of zero. A probability becomes the
// constant rate that reaches it at time t: 0.1 at t = 1000 gives -ln(0.9) / 1000, about 1.05e-4.
// That needs t > 0. Probabilities of 1 or more are left to initial_failed_set.
std::vector<EventRate> failure_rates(const std::vector<BasicEvent>& events, double t) {
  std::vector<EventRate> rates;
  for (std::uint32_t i = 0; i < events.size(); ++i) {
    const BasicEvent& e = events[i];
    if (e.rate) {
      if (*e.rate > 0.0) rates.push_back({i, *e.rate});
    } else if (e.prob && *e.prob > 0.0 && *e.prob < 1.0) {
      rates.push_back({i, -std::log(1.0 - *e.prob) / t});
    }
  }
  return rates;
}

bool is_active_unit(const MarkovModel& model, std::uint32_t event, std::uint64_t spare_slots, std::size_t except) {
  for (std::size_t s = 0; s < model.spares.size(); ++s) {
    if (s == except) continue;
    const std::uint64_t slot = spare_slot(spare_slots, s);
    if (slot == kSpareFailedSlot) continue;
    // active_unit returns -1 when the slot names no unit, which cannot equal an event number.
    if (active_unit(model.spares[s], slot) == static_cast<std::int64_t>(event)) return true;
  }
  return false;
}

// A standby that no working spare gate is using fails at its dormancy fraction: base rate 1e-3
// with dormancy 0.1 gives 1e-4. Without a dormancy the rate is 0, and outgoing_transitions then
// leaves the event out.
double effective_rate(const MarkovModel& model, std::uint32_t event, double base_rate, std::uint64_t spare_slots) {
  if (event >= model.is_standby.size() || !model.is_standby[event]) return base_rate;
  if (is_active_unit(model, event, spare_slots, model.spares.size())) return base_rate;
  const std::optional<double>& dormancy = model.tree->events[event].dormancy;
  return base_rate * (dormancy ? *dormancy : 0.0);
}

// Only events without a rate count here; failure_rates skips the same events, so an event is
// either failed from the start or given a rate, never both.
std::uint64_t initial_failed_set(const MarkovModel& model) {
  std::uint64_t failed = 0;
  const auto& events = model.tree->events;
  for (std::uint32_t i = 0; i < events.size(); ++i)
    if (!events[i].rate && events[i].prob && *events[i].prob >= 1.0) failed |= event_bit(i);
  return failed;
}

// Repeats because a dependent that fails can make another trigger true, possibly through gates.
// The failed set only grows, so the loop ends. The pand order and the spare slots stay as given.
std::uint64_t close_fdeps(const MarkovModel& model, std::uint64_t failed, std::uint64_t pand_order,
                          std::uint64_t spare_slots) {
  std::vector<std::uint8_t> values;
  for (;;) {
    const MarkovState state{failed, pand_order, spare_slots};
    evaluate_gates(model, state, values);
    std::uint64_t next = failed;
    for (const FdepLink& link : model.fdeps)
      if (node_failed(model, link.trigger, state, values)) next |= link.dependents;
    if (next == failed) return failed;
    failed = next;
  }
}

// Gates are tried by position, so when two of them lose their units together, the one with the
// lower position takes a shared standby first.
std::uint64_t settle_spares(const MarkovModel& model, std::uint64_t failed, std::uint64_t spare_slots) {
  return settle_spare_slots(model, spare_slots, [failed](std::uint32_t e) { return (failed & event_bit(e)) != 0; });
}

std::uint64_t evaluate_after(const MarkovModel& model, const MarkovState& before,
                             const std::vector<std::uint8_t>& before_values, std::uint64_t failed,
                             std::uint64_t spare_slots, std::vector<std::uint8_t>& values) {
  // Starts from the order word of the source state and only ever clears bits, so a broken order is
  // never restored.
  MarkovState after{failed, before.pand_order, spare_slots};
  values.resize(model.gates.size());
  for (std::uint32_t g : model.eval_order) {
    const CompiledGate& gate = model.gates[g];
    if (gate.kind == GateKind::Pand && pand_bit_set(after.pand_order, gate.pand_bit)) {
      // Inclusive priority-AND: simultaneous failures keep the order; an
      // input that fails while an earlier one still works breaks it.
      bool earlier_working = false;
      // With inputs A then B and nothing failed before, B failing alone finds A working and clears
      // the bit, so a later failure of A cannot fail the gate. If both fail in this transition, A
      // is not working when B is reached and the bit stays.
      for (const NodeRef& in : gate.inputs) {
        const bool now = node_failed(model, in, after, values);
        const bool was = node_failed(model, in, before, before_values);
        if (now && !was && earlier_working) {
          after.pand_order &= ~(std::uint64_t{1} << gate.pand_bit);
          break;
        }
        // Set after the test, so an input is compared only with those listed before it.
        if (!now) earlier_working = true;
      }
    }
    values[g] = evaluate_gate(model, gate, after, values) ? 1 : 0;
  }
  return after.pand_order;
}

MarkovState complete_from(const MarkovModel& model, const MarkovState& before,
                          const std::vector<std::uint8_t>& before_values, std::uint64_t failed,
                          std::vector<std::uint8_t>& values, bool* top_failed) {
  std::uint64_t spare_slots = before.spare_slots;
  std::uint64_t order = before.pand_order;
  // The inner loop closes the functional dependencies for fixed spare slots, and the outer one
  // then switches spares. A switch can fail a spare gate that is itself a trigger, so the closure
  // must run again until neither changes anything.
  for (;;) {
    for (;;) {
      // The comparison is with the source state in every round, so failures added by the closure
      // count as simultaneous with the first one when the pand order is judged.
      order = evaluate_after(model, before, before_values, failed, spare_slots, values);
      if (model.fdeps.empty()) break;
      const MarkovState now{failed, order, spare_slots};
      std::uint64_t next = failed;
      for (const FdepLink& link : model.fdeps)
        if (node_failed(model, link.trigger, now, values)) next |= link.dependents;
      if (next == failed) break;
      failed = next;
    }
    const std::uint64_t settled = settle_spares(model, failed, spare_slots);
    // Leaving here, failed and spare_slots are the ones evaluate_after last used, so values and
    // order match the result. The top test below depends on this.
    if (settled == spare_slots) break;
    spare_slots = settled;
  }
  const MarkovState result{failed, order, spare_slots};
  if (top_failed) *top_failed = node_failed(model, model.top, result, values);
  return result;
}

MarkovState complete_transition(const MarkovModel& model, const MarkovState& before, std::uint64_t failed,
                                bool* top_failed) {
  const std::vector<std::uint8_t> before_values = gate_values(model, before);
  std::vector<std::uint8_t> values;
  return complete_from(model, before, before_values, failed, values, top_failed);
}

MarkovState initial_state(const MarkovModel& model, bool* top_failed) {
  // The start counts as a transition from the state in which nothing has
  // failed and every spare gate uses its primary.
  const MarkovState nothing_failed{0, ~std::uint64_t{0}, 0};
  return complete_transition(model, nothing_failed, initial_failed_set(model), top_failed);
}

void outgoing_transitions(const MarkovModel& model, const std::vector<EventRate>& rates, const MarkovState& state,
                          std::vector<OutgoingTransition>& out) {
  std::vector<std::uint8_t> before_values;
  std::vector<std::uint8_t> after_values;
  outgoing_transitions(model, rates, state, out, before_values, after_values);
}

// Each transition fails one event by itself, and complete_from adds the dependents and spare
// switches that follow at once. The rates must refer to events of this model, since they index its
// sequence masks.
void outgoing_transitions(const MarkovModel& model, const std::vector<EventRate>& rates, const MarkovState& state,
                          std::vector<OutgoingTransition>& out, std::vector<std::uint8_t>& before_values,
                          std::vector<std::uint8_t>& after_values) {
  out.clear();
  bool evaluated = false;
  for (const EventRate& er : rates) {
    const std::uint64_t bit = event_bit(er.event);
    if (state.failed & bit) continue;
    // Blocked while any predecessor still works: with mask 40, event 3 failed and event 5 working
    // leave bit 5 set, so the event cannot fail yet.
    if (model.seq_predecessors[er.event] & ~state.failed) continue;
    const double rate = effective_rate(model, er.event, er.rate, state.spare_slots);
    // Written as a negation so that a NaN rate is dropped too.
    if (!(rate > 0.0)) continue;
    // The source values are the same for every event, so they are computed once, and not at all
    // when no event can fail.
    if (!evaluated) {
      evaluate_gates(model, state, before_values);
      evaluated = true;
    }
    OutgoingTransition t;
    t.event = er.event;
    t.rate = rate;
    t.to = complete_from(model, state, before_values, state.failed | bit, after_values, &t.top_failed);
    out.push_back(t);
  }
}

// Must pass before states are explored, because failures, order bits and 4-bit spare slots are
// each packed into one 64-bit word. If several limits are exceeded, only the first one tested is
// reported.
std::optional<ValidationError> markov_model_refusal(const MarkovModel& model) {
  if (model.spares.size() > kMaxMarkovSpares)
    return ValidationError::too_many_states(StateLimit::Spares, model.spares.size());
  if (model.tree->events.size() > kMaxMarkovEvents)
    return ValidationError::too_many_states(StateLimit::Events, model.tree->events.size());
  if (model.pand_gates.size() > kMaxMarkovPands)
    return ValidationError::too_many_states(StateLimit::Pands, model.pand_gates.size());
  if (model.largest_standby_count > kMaxStandbysPerSpare)
    return ValidationError::too_many_states(StateLimit::Standbys, model.largest_standby_count);
  return std::nullopt;
}

}  // namespace kolve
