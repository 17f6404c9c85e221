// Trajectories of a tree's failure process (Gillespie direct method) with a
// SplitMix64 generator: on the Markov model's 64-bit words with its step
// rule, or, for static trees with more events than a word holds, on a
// multi-word failed set with the same draws and the same event order.
#include <cmath>

#include "kolve/analysis_limits.hpp"
#include "markov_internal.hpp"
#include "montecarlo_internal.hpp"
#include "montecarlo_wide.hpp"

namespace kolve {

// The state advances by an odd constant modulo 2^64, so it passes through every 64-bit value
// before repeating; the shifts and multiplications then scramble a copy. The unsigned wraparound
// is intended, and the seed alone fixes the whole sequence.
std::uint64_t SplitMix64::next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits and adds one, giving values from 2^-53 up to and including 1. Zero cannot
// occur, so the logarithm taken of a draw stays finite.
double SplitMix64::next_unit() { return static_cast<double>((next() >> 11) + 1) * 0x1.0p-53; }

namespace {

struct Enabled {
  std::uint32_t event;
  double rate;
};

// Picks the entry that r = R * U2 falls in; the last one if rounding leaves
// r past every entry.
std::uint32_t choose(const std::vector<Enabled>& enabled, double r) {
  for (const Enabled& e : enabled) {
    // With rates 2, 3 and 5 and r = 4, the first entry is passed, r drops to 2, and 2 < 3 picks
    // the second. Each entry is thus hit in proportion to its rate.
    if (r < e.rate) return e.event;
    r = r - e.rate;
  }
  // Also reached when the draw is exactly 1, as r then equals the total. The list must not be
  // empty; the walkers return before calling this if it is.
  return enabled.back().event;
}

// The walker on the Markov model's words, with scratch buffers reused
// between trials.
class WordWalker {
 public:
  // Only references to the model and the rates are kept, so both must outlive the walker. The
  // start state does not depend on any draw and is computed once for all trials.
  WordWalker(const MarkovModel& model, const std::vector<EventRate>& timed) : model_(model), timed_(timed) {
    start_ = initial_state(model, &start_failed_);
  }

  TrajectoryOutcome walk(double horizon, SplitMix64& generator) {
    // A top that has failed from the outset returns at time zero without using up a draw.
    if (start_failed_) return {true, 0.0};
    MarkovState state = start_;
    double t = 0.0;
    for (;;) {
      // The candidates and their total are rebuilt at every step, because a failure can remove
      // events, release sequence successors and change spare slots, on which the effective rates
      // depend.
      enabled_.clear();
      double total = 0.0;
      for (const EventRate& er : timed_) {
        const std::uint64_t bit = event_bit(er.event);
        if (state.failed & bit) continue;
        // Nonzero while any predecessor still works: predecessors 0b011 with failed 0b001 leave
        // 0b010, so the event has to wait.
        if (model_.seq_predecessors[er.event] & ~state.failed) continue;
        const double x = effective_rate(model_, er.event, er.rate, state.spare_slots);
        if (!(x > 0.0)) continue;
        enabled_.push_back({er.event, x});
        total = total + x;
      }
      // Nothing can fail any more, and the total is zero, so this must come before the division.
      if (enabled_.empty()) return {false, 0.0};
      // Exponential waiting time for the combined rate: a draw of 0.135 has a logarithm of about
      // -2, so a total of 0.5 gives a wait of about 4.
      t = t - std::log(generator.next_unit()) / total;
      // A failure exactly at the horizon still counts. The step ends after one draw here, and the
      // 0.0 returned is not a failure time.
      if (t > horizon) return {false, 0.0};
      const std::uint32_t e = choose(enabled_, total * generator.next_unit());
      // The gate values must be taken from the state before the event, so this runs ahead of the
      // assignment that replaces it.
      evaluate_gates(model_, state, before_);
      bool top = false;
      state = complete_from(model_, state, before_, state.failed | event_bit(e), after_, &top);
      if (top) return {true, t};
    }
  }

 private:
  const MarkovModel& model_;
  const std::vector<EventRate>& timed_;
  MarkovState start_;
  bool start_failed_ = false;
  std::vector<Enabled> enabled_;
  std::vector<std::uint8_t> before_, after_;
};

// The walker of a static tree on a failed set of any size: no order, spare
// or sequence rules apply, so a step only adds the chosen event.
class WideWalker {
 public:
  // The word count rounds up: 65 events give (65 + 63) / 64 = 2 words.
  WideWalker(const MarkovModel& model, const std::vector<EventRate>& timed)
      : model_(model), timed_(timed), words_((model.tree->events.size() + 63) / 64) {
    const auto& events = model.tree->events;
    start_.assign(words_, 0);
    // Events without a rate and with a probability of at least 1 have failed before the first
    // draw.
    for (std::uint32_t i = 0; i < events.size(); ++i)
      if (!events[i].rate && events[i].prob && *events[i].prob >= 1.0) set(start_, i);
  }

  // Takes its draws in the same order as WordWalker::walk, first the wait and then the choice.
  // Changing that order in one walker would make their trajectories differ for the same seed.
  TrajectoryOutcome walk(double horizon, SplitMix64& generator) {
    failed_ = start_;
    if (top_failed()) return {true, 0.0};
    double t = 0.0;
    for (;;) {
      enabled_.clear();
      double total = 0.0;
      for (const EventRate& er : timed_) {
        if (test(failed_, er.event)) continue;
        // The listed rate is used as it is, since no spare slot can alter it in a static tree.
        if (!(er.rate > 0.0)) continue;
        enabled_.push_back({er.event, er.rate});
        total = total + er.rate;
      }
      if (enabled_.empty()) return {false, 0.0};
      t = t - std::log(generator.next_unit()) / total;
      if (t > horizon) return {false, 0.0};
      set(failed_, choose(enabled_, total * generator.next_unit()));
      if (top_failed()) return {true, t};
    }
  }

 private:
  // Event 70 lives in word 1, bit 6. The 64-bit one is needed because shifting a plain int that
  // far would be undefined.
  static void set(std::vector<std::uint64_t>& w, std::uint32_t i) { w[i / 64] |= std::uint64_t{1} << (i % 64); }
  static bool test(const std::vector<std::uint64_t>& w, std::uint32_t i) { return ((w[i / 64] >> (i % 64)) & 1u) != 0; }

  bool input_failed(const NodeRef& in) const {
    switch (in.kind) {
      case NodeRef::Kind::Event: return test(failed_, in.index);
      // For a constant, the index itself carries the truth value.
      case NodeRef::Kind::Constant: return in.index != 0;
      case NodeRef::Kind::Gate: return values_[in.index] != 0;
    }
    return false;
  }

  bool gate_failed(const CompiledGate& gate) const {
    switch (gate.kind) {
      case GateKind::Or:
        for (const NodeRef& in : gate.inputs)
          if (input_failed(in)) return true;
        return false;
      case GateKind::Vote: {
        std::uint64_t count = 0;
        for (const NodeRef& in : gate.inputs)
          if (input_failed(in)) ++count;
        // With k = 2, two failed inputs out of three are enough.
        return count >= gate.k;
      }
      case GateKind::Fdep: return false;
      // The remaining kinds fail once all inputs have failed. That would ignore order and spare
      // rules, which is why run_trajectories refuses this walker for dynamic trees.
      default:
        for (const NodeRef& in : gate.inputs)
          if (!input_failed(in)) return false;
        return true;
    }
  }

  bool top_failed() {
    values_.resize(model_.gates.size());
    // Gates read the values of their input gates from the same array, so the evaluation order has
    // to put inputs first.
    for (std::uint32_t g : model_.eval_order) values_[g] = gate_failed(model_.gates[g]) ? 1 : 0;
    return input_failed(model_.top);
  }

  const MarkovModel& model_;
  const std::vector<EventRate>& timed_;
  std::size_t words_;
  std::vector<std::uint64_t> start_, failed_;
  std::vector<Enabled> enabled_;
  std::vector<std::uint8_t> values_;
};

// What no walker can simulate: the pand order and the spare slots have one
// word each, whatever the number of events.
std::optional<ValidationError> walk_refusal(const MarkovModel& model) {
  // A count equal to its limit passes. Only the first limit exceeded is reported, spares before
  // pands before standbys.
  if (model.spares.size() > kMaxMarkovSpares)
    return ValidationError::too_many_states(StateLimit::Spares, model.spares.size());
  if (model.pand_gates.size() > kMaxMarkovPands)
    return ValidationError::too_many_states(StateLimit::Pands, model.pand_gates.size());
  if (model.largest_standby_count > kMaxStandbysPerSpare)
    return ValidationError::too_many_states(StateLimit::Standbys, model.largest_standby_count);
  return std::nullopt;
}

template <class Walker>
void run(Walker& walker, double horizon, std::uint32_t trials, SplitMix64& generator,
         const std::function<void(const TrajectoryOutcome&)>& sink) {
  for (std::uint32_t i = 0; i < trials; ++i) {
    // Checks for cancellation at trials 0, 1024, 2048 and so on, which keeps the cost per trial
    // small.
    if ((i & 1023) == 0) throw_if_cancelled();
    // One generator runs through all trials, so a trial's draws depend on how many the earlier
    // ones used. Skipping or reordering trials would change the results.
    sink(walker.walk(horizon, generator));
  }
}

}  // namespace

std::optional<ValidationError> run_trajectories(const Tree& tree, const CompiledTree& graph, double horizon,
                                                std::uint32_t trials, std::uint64_t seed, WalkerChoice choice,
                                                const std::function<void(const TrajectoryOutcome&)>& sink) {
  const MarkovModel model = markov_model(tree, graph);
  if (auto refusal = walk_refusal(model)) return *refusal;
  const bool dynamic = is_dynamic(tree);
  const bool fits_words = tree.events.size() <= kMaxMarkovEvents;
  if (choice == WalkerChoice::Automatic)
    choice = fits_words ? WalkerChoice::Words : dynamic ? WalkerChoice::WideDynamic : WalkerChoice::Wide;
  // Automatic has been resolved by now and never ends up here; only an explicit choice can be
  // refused. No trajectory has run yet, so the sink has not been called.
  if ((choice == WalkerChoice::Words && !fits_words) || (choice == WalkerChoice::Wide && dynamic))
    return ValidationError::too_many_states(StateLimit::Events, tree.events.size());

  const std::vector<EventRate> timed = failure_rates(tree.events, horizon);
  SplitMix64 generator(seed);
  if (choice == WalkerChoice::Wide) {
    WideWalker walker(model, timed);
    run(walker, horizon, trials, generator, sink);
  } else if (choice == WalkerChoice::WideDynamic) {
    WideDynamicWalker walker(model, timed);
    run(walker, horizon, trials, generator, sink);
  } else {
    WordWalker walker(model, timed);
    run(walker, horizon, trials, generator, sink);
  }
  return std::nullopt;
}

}  // namespace kolve
