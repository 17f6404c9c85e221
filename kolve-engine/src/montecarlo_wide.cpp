// The Markov step rule on failed sets of any size, for trajectories of
// dynamic trees with more events than one word holds. It follows
// markov_model.cpp rule for rule; the tests compare both walkers trial by
// trial on trees that fit one word.
#include "montecarlo_wide.hpp"

#include <cmath>

#include "markov_internal.hpp"

namespace kolve {

// Prepares what stays the same across trials: the predecessor lists, the fdep links and the
// settled start state. The model and the rates are held by reference and must outlive the walker.
WideDynamicWalker::WideDynamicWalker(const MarkovModel& model, const std::vector<EventRate>& timed)
    : model_(model), timed_(timed), words_((model.tree->events.size() + 63) / 64) {
  const Tree& tree = *model.tree;
  seq_predecessors_.assign(tree.events.size(), {});
  for (const CompiledGate& g : model.gates) {
    if (g.kind != GateKind::Seq) continue;
    std::vector<std::uint32_t> before;
    for (const NodeRef& in : g.inputs) {
      if (in.kind != NodeRef::Kind::Event) continue;
      const std::uint32_t e = in.index;
      // For inputs a, b, c this makes b wait for a, and c wait for a and b. An event listed twice
      // is kept from becoming its own predecessor, which would bar it from ever being drawn.
      for (std::uint32_t b : before)
        if (b != e) seq_predecessors_[e].push_back(b);
      before.push_back(e);
    }
  }
  for (const CompiledGate& g : model.gates) {
    // The first input is the trigger and the events after it are the dependents. A gate without
    // inputs is skipped, as it has no front element.
    if (g.kind != GateKind::Fdep || g.inputs.empty()) continue;
    Link link;
    link.trigger = g.inputs.front();
    for (std::size_t p = 1; p < g.inputs.size(); ++p)
      if (g.inputs[p].kind == NodeRef::Kind::Event) link.dependents.push_back(g.inputs[p].index);
    links_.push_back(std::move(link));
  }

  // The start counts as a transition from the state in which nothing has
  // failed and every spare gate uses its primary.
  State nothing;
  nothing.failed.assign(words_, 0);
  // Initial failures are kept apart from the empty state so that complete() sees them as new. For
  // a pand over a and b, b failed at the start with a working breaks the order, while both failed
  // at the start keeps it.
  Words initial(words_, 0);
  for (std::uint32_t i = 0; i < tree.events.size(); ++i)
    if (!tree.events[i].rate && tree.events[i].prob && *tree.events[i].prob >= 1.0) set(initial, i);
  evaluate(nothing, before_);
  start_failed_ = complete(nothing, before_, std::move(initial), start_);
}

// The gate values must belong to the same state as s, and a gate input must already have been
// evaluated.
bool WideDynamicWalker::node_failed(const NodeRef& in, const State& s, const std::vector<std::uint8_t>& values) const {
  switch (in.kind) {
    case NodeRef::Kind::Event: return test(s.failed, in.index);
    case NodeRef::Kind::Constant: return in.index != 0;
    case NodeRef::Kind::Gate: return values[in.index] != 0;
  }
  return false;
}

bool WideDynamicWalker::gate_failed(const CompiledGate& gate, const State& s,
                                    const std::vector<std::uint8_t>& values) const {
  switch (gate.kind) {
    // A seq gate needs no order test here, because walk() holds an event back until its
    // predecessors have failed.
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Seq:
      for (const NodeRef& in : gate.inputs)
        if (!node_failed(in, s, values)) return false;
      return true;
    case GateKind::Or:
      for (const NodeRef& in : gate.inputs)
        if (node_failed(in, s, values)) return true;
      return false;
    case GateKind::Vote: {
      std::uint64_t count = 0;
      for (const NodeRef& in : gate.inputs)
        if (node_failed(in, s, values)) ++count;
      return count >= gate.k;
    }
    case GateKind::Pand:
      // A cleared bit means the order was broken. Later states inherit it and nothing sets it
      // again, so the gate cannot fail for the rest of the trajectory.
      if (!pand_bit_set(s.pand_order, gate.pand_bit)) return false;
      for (const NodeRef& in : gate.inputs)
        if (!node_failed(in, s, values)) return false;
      return true;
    case GateKind::Spare:
      // The inputs are not read: a spare gate has failed only when its slot holds the failed mark,
      // so the slots must be settled for the result to be final.
      return gate.spare_position >= 0 &&
             spare_slot(s.spare_slots, static_cast<std::size_t>(gate.spare_position)) == kSpareFailedSlot;
    case GateKind::Fdep: return false;
  }
  return false;
}

// Takes the pand order as given, whereas evaluate_after also updates it.
void WideDynamicWalker::evaluate(const State& s, std::vector<std::uint8_t>& values) const {
  values.resize(model_.gates.size());
  for (std::uint32_t g : model_.eval_order) values[g] = gate_failed(model_.gates[g], s, values) ? 1 : 0;
}

std::uint64_t WideDynamicWalker::evaluate_after(const State& before, const std::vector<std::uint8_t>& before_values,
                                                const Words& failed, std::uint64_t spare_slots,
                                                std::vector<std::uint8_t>& values) const {
  // Starts from the order before the step on each call, not from an earlier pass. If b fails and
  // an fdep then fails a, a pass that saw only b clears the bit of a pand over a and b, but the
  // next pass sees both as new and keeps it.
  State after{failed, before.pand_order, spare_slots};
  values.resize(model_.gates.size());
  for (std::uint32_t g : model_.eval_order) {
    const CompiledGate& gate = model_.gates[g];
    if (gate.kind == GateKind::Pand && pand_bit_set(after.pand_order, gate.pand_bit)) {
      bool earlier_working = false;
      for (const NodeRef& in : gate.inputs) {
        const bool now = node_failed(in, after, values);
        const bool was = node_failed(in, before, before_values);
        // The order breaks when an input fails in this step while one to its left still works.
        // Inputs failing together in one step are in order.
        if (now && !was && earlier_working) {
          // The bit has to be cleared before the gate is evaluated below, since gate_failed reads
          // it, and gates further up depend on that value.
          after.pand_order &= ~(std::uint64_t{1} << gate.pand_bit);
          break;
        }
        if (!now) earlier_working = true;
      }
    }
    values[g] = gate_failed(gate, after, values) ? 1 : 0;
  }
  return after.pand_order;
}

std::uint64_t WideDynamicWalker::settle_spares(const Words& failed, std::uint64_t spare_slots) const {
  return settle_spare_slots(model_, spare_slots, [&failed](std::uint32_t e) { return test(failed, e); });
}

// Repeats two nested steps until nothing changes: the inner loop closes the failed set under the
// fdeps, the outer one moves the spare slots. A moved slot can change a gate that triggers an
// fdep, so the closure then runs again.
bool WideDynamicWalker::complete(const State& before, const std::vector<std::uint8_t>& before_values, Words failed,
                                 State& out) {
  std::uint64_t spare_slots = before.spare_slots;
  std::uint64_t order = before.pand_order;
  for (;;) {
    for (;;) {
      order = evaluate_after(before, before_values, failed, spare_slots, after_);
      // Without fdeps a single evaluation per slot setting is enough.
      if (links_.empty()) break;
      const State now{failed, order, spare_slots};
      // Triggers are tested against the values of this pass while new failures collect in a copy,
      // so a chain of fdeps takes one pass per link. The set only grows, so the loop ends.
      Words next = failed;
      for (const Link& link : links_)
        if (node_failed(link.trigger, now, after_))
          for (std::uint32_t d : link.dependents) set(next, d);
      if (next == failed) break;
      failed = std::move(next);
    }
    const std::uint64_t settled = settle_spares(failed, spare_slots);
    // Leaving here means after_ was computed with the final failed set and slots, which the top
    // test at the end relies on.
    if (settled == spare_slots) break;
    spare_slots = settled;
  }
  out.failed = std::move(failed);
  out.pand_order = order;
  out.spare_slots = spare_slots;
  return node_failed(model_.top, out, after_);
}

TrajectoryOutcome WideDynamicWalker::walk(double horizon, SplitMix64& generator) {
  if (start_failed_) return {true, 0.0};
  State state = start_;
  State next;
  double t = 0.0;
  for (;;) {
    enabled_.clear();
    double total = 0.0;
    for (const EventRate& er : timed_) {
      if (test(state.failed, er.event)) continue;
      bool waiting = false;
      // One predecessor that still works is enough to hold the event back.
      for (std::uint32_t p : seq_predecessors_[er.event])
        if (!test(state.failed, p)) {
          waiting = true;
          break;
        }
      if (waiting) continue;
      const double x = effective_rate(model_, er.event, er.rate, state.spare_slots);
      if (!(x > 0.0)) continue;
      enabled_.push_back({er.event, x});
      total = total + x;
    }
    if (enabled_.empty()) return {false, 0.0};
    t = t - std::log(generator.next_unit()) / total;
    if (t > horizon) return {false, 0.0};
    double r = total * generator.next_unit();
    // Preset to the last candidate for the case where rounding, or a draw of exactly 1, carries r
    // past all entries. The choice matches choose() in the other walkers.
    std::uint32_t chosen = enabled_.back().event;
    for (const Enabled& e : enabled_) {
      if (r < e.rate) {
        chosen = e.event;
        break;
      }
      r = r - e.rate;
    }
    // complete() compares old and new gate values to judge the pand order, so these must come from
    // the state before the chosen event is added.
    evaluate(state, before_);
    Words failed = state.failed;
    set(failed, chosen);
    const bool top = complete(state, before_, std::move(failed), next);
    // Swapping hands the old buffers to the next step for reuse instead of copying the failed set.
    std::swap(state, next);
    if (top) return {true, t};
  }
}

}  // namespace kolve
