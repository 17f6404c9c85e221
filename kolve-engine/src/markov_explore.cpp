// Breadth-first exploration of the reachable states of a Markov model.
#include <deque>
#include <unordered_map>

#include "kolve/analysis_limits.hpp"
#include "kolve/markov.hpp"
#include "markov_internal.hpp"

namespace kolve {

// Numbers the reachable states in the order they are found, starting from the initial state as 0,
// and records each transition between them. The queue holds numbers whose successors are still to
// be computed. A model that exceeds a representation limit is refused before any state is built.
std::variant<StateSpace, ValidationError> explore_states(const MarkovModel& model, double t, bool stop_at_top_failed) {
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

  std::vector<OutgoingTransition> out;
  std::vector<std::uint8_t> before_values;
  std::vector<std::uint8_t> after_values;
  while (!queue.empty()) {
    const std::uint32_t c = queue.front();
    queue.pop_front();
    throw_if_cancelled();
    // The state keeps its number and its top_failed mark but gets no outgoing transitions, which
    // makes it absorbing.
    if (stop_at_top_failed && space.top_failed[c]) continue;
    const MarkovState from = space.states[c];
    outgoing_transitions(model, rates, from, out, before_values, after_values);
    // This t hides the time parameter, which is needed only for the rates above.
    for (const OutgoingTransition& t : out) {
      std::uint32_t to_number;
      if (auto it = number.find(t.to); it != number.end()) {
        to_number = it->second;
      } else {
        // Tested before the insertion, so the space never holds more than kMaxMarkovStates states.
        if (space.states.size() > kMaxMarkovStates - 1)
          return ValidationError::too_many_states(StateLimit::States, space.states.size());
        to_number = static_cast<std::uint32_t>(space.states.size());
        space.states.push_back(t.to);
        space.top_failed.push_back(t.top_failed);
        number.emplace(t.to, to_number);
        queue.push_back(to_number);
      }
      // Two events leading to the same state stay separate entries, and transition_events runs
      // parallel to transitions.
      space.transitions.push_back({c, to_number, t.rate});
      space.transition_events.push_back(t.event);
    }
  }
  space.initial = 0;
  return space;
}

}  // namespace kolve
