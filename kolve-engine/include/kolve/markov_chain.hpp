// The explicit Markov chain of a dynamic tree and its transient solution by
// uniformization. Nothing here knows about trees: any producer of a
// StateSpace may use the solvers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kolve {

// One state of the chain: which events have failed, which priority-AND gates
// have so far seen their inputs fail in order, and which unit each spare gate
// uses (4 bits per spare gate; 15 = the spare gate has failed).
struct MarkovState {
  std::uint64_t failed = 0;
  std::uint64_t pand_order = ~std::uint64_t{0};
  std::uint64_t spare_slots = 0;
  friend bool operator==(const MarkovState&, const MarkovState&) = default;
};

struct MarkovStateHash {
  std::size_t operator()(const MarkovState& s) const noexcept {
    std::uint64_t h = s.failed * 0x9e3779b97f4a7c15ULL;
    h ^= (s.pand_order + 0x632be59bd9b4e019ULL + (h << 6) + (h >> 2));
    h ^= (s.spare_slots * 0xc2b2ae3d27d4eb4fULL + (h << 6) + (h >> 2));
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

struct Transition {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  double rate = 0.0;  // always > 0
  friend bool operator==(const Transition&, const Transition&) = default;
};

struct StateSpace {
  std::vector<MarkovState> states;               // position = state number
  std::vector<Transition> transitions;           // grouped by source, event order within
  std::vector<std::uint32_t> transition_events;  // parallel to transitions
  std::vector<bool> top_failed;                  // one per state
  std::uint32_t initial = 0;
};

// Unnormalised Poisson weights of the indices left .. left + size - 1; the
// mode's weight is exactly 1.
struct PoissonWeights {
  std::vector<double> weights;
  std::uint64_t left = 0;
  double weight_sum = 1.0;
  std::uint64_t right() const { return left + weights.size() - 1; }
};

// Threshold below which Poisson weights are cut off on both sides.
inline constexpr double kPoissonEpsilon = 1e-14;

// Largest product of uniformization rate and time that is solved. Beyond it
// the number of steps (about that product) would make a call run for hours,
// and a product that is infinite or not a number has no steps at all.
inline constexpr double kMaxUniformizationProduct = 1e6;

// Raised by the transient solvers when rate x time is not finite or exceeds
// kMaxUniformizationProduct; what() is the text the entries answer with.
struct UniformizationLimitExceeded : std::runtime_error {
  explicit UniformizationLimitExceeded(double product);
  double product;
};

// Poisson weights for mean q, truncated where they fall below epsilon.
// q must be finite and at most kMaxUniformizationProduct (callers check with
// check_uniformization_product); q <= 0 gives the single weight 1.
PoissonWeights fox_glynn_weights(double q, double epsilon);

// Throws UniformizationLimitExceeded when q cannot be solved.
void check_uniformization_product(double q);

// Exit rate of every state (sums in transition order, from -0).
std::vector<double> exit_rates(const StateSpace& space);
// The largest exit rate (0 when there are none).
double uniformization_rate(const std::vector<double>& exit);

// Probability of every state at time t, starting from `initial`.
std::vector<double> transient_probabilities(const StateSpace& space, double t);

// Probability vectors at each of several times, from one uniformization pass
// as long as the latest time needs. `steps`, when given, receives the number
// of uniformized steps made.
std::vector<std::vector<double>> transient_series(const StateSpace& space, const std::vector<double>& times,
                                                  std::uint64_t* steps = nullptr);

}  // namespace kolve
