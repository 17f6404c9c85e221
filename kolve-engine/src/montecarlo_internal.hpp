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

// Words: the Markov model's 64-bit words. Wide: a multi-word failed set for
// static trees. WideDynamic: a multi-word failed set with every dynamic rule.
enum class WalkerChoice : std::uint8_t { Automatic, Words, Wide, WideDynamic };

// Runs `trials` trajectories of a validated tree (read on its graph) with
// horizon T from the seed and hands each outcome to `sink` in trial order. Returns the refusal when the
// tree cannot be simulated (too_many_states: more than 16 spare gates, more
// than 64 pand gates, more than 14 standbys of one spare gate; or a walker
// chosen that cannot walk the tree). Automatic takes the words when the
// events fit them, else a multi-word walker.
std::optional<ValidationError> run_trajectories(const Tree& tree, const CompiledTree& graph, double horizon,
                                                std::uint32_t trials, std::uint64_t seed, WalkerChoice choice,
                                                const std::function<void(const TrajectoryOutcome&)>& sink);

}  // namespace kolve
