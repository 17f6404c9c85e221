// Breadth-first exploration of the reachable states of a Markov model.
#include <deque>
#include <unordered_map>

#include "kolve/markov.hpp"
#include "markov_internal.hpp"

namespace kolve {

std::variant<StateSpace, ValidationError> explore_states(const MarkovModel& model, double t,
                                                         bool stop_at_top_failed) {
  if (auto refusal = markov_model_refusal(model)) return *refusal;
  const std::vector<EventRate> rates = failure_rates(model.tree->events, t);

  StateSpace space;
  std::unordered_map<MarkovState, std::uint32_t, MarkovStateHash> number;
  std::deque<std::uint32_t> queue;

  bool top = false;
  const MarkovState start = initial_state(model, &top);
  space.states.push_back(start);
  space.top_failed.push_back(top);
  number.emplace(start, 0);
  queue.push_back(0);

  std::vector<std::uint8_t> before_values;
  std::vector<std::uint8_t> after_values;
  while (!queue.empty()) {
    const std::uint32_t c = queue.front();
    queue.pop_front();
    if (stop_at_top_failed && space.top_failed[c]) continue;
    const MarkovState from = space.states[c];
    evaluate_gates(model, from, before_values);
    for (const EventRate& er : rates) {
      const std::uint64_t bit = event_bit(er.event);
      if (from.failed & bit) continue;
      if (model.seq_predecessors[er.event] & ~from.failed) continue;
      const double rate = effective_rate(model, er.event, er.rate, from.spare_slots);
      if (!(rate > 0.0)) continue;
      bool to_top = false;
      const MarkovState to =
          complete_from(model, from, before_values, from.failed | bit, after_values, &to_top);
      std::uint32_t to_number;
      if (auto it = number.find(to); it != number.end()) {
        to_number = it->second;
      } else {
        if (space.states.size() > kMaxMarkovStates - 1)
          return ValidationError::too_many_states(space.states.size());
        to_number = static_cast<std::uint32_t>(space.states.size());
        space.states.push_back(to);
        space.top_failed.push_back(to_top);
        number.emplace(to, to_number);
        queue.push_back(to_number);
      }
      space.transitions.push_back({c, to_number, rate});
      space.transition_events.push_back(er.event);
    }
  }
  space.initial = 0;
  return space;
}

}  // namespace kolve
