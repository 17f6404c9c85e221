// The failure-time sampler behind the Monte Carlo estimates, shared by them
// and by the tests that compare its two walkers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "kolve/montecarlo.hpp"

namespace kolve {

enum class WalkerChoice : std::uint8_t { Automatic, Words, Wide };

// Runs `trials` trajectories of the tree with horizon T from the seed and
// hands each outcome to `sink` in trial order. Returns the refusal when the
// tree cannot be simulated. Automatic takes the 64-bit words of the Markov
// model when they fit and the multi-word walker for larger static trees.
std::optional<ValidationError> run_trajectories(const Tree& tree, double horizon, std::uint32_t trials,
                                                std::uint64_t seed, WalkerChoice choice,
                                                const std::function<void(const TrajectoryOutcome&)>& sink);

}  // namespace kolve
