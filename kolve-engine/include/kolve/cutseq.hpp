// Minimal cut sequences of a dynamic tree: for every minimal cut set of the
// static skeleton, the failure orders of its events that leave the top
// failed, with the probability of each by the task time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

inline constexpr std::uint64_t kMaxSequenceCandidateSets = 100000;
inline constexpr std::size_t kMaxSequenceSpares = 16;
inline constexpr std::size_t kMaxExhaustiveSequenceSet = 7;
inline constexpr std::uint64_t kMaxSequenceNodesTaken = 20000;
inline constexpr std::size_t kMaxSequenceOrders = 64;

// The rows in their final order (probability greatest first, then fewer
// events, then events bytewise); no list (nullopt) when a search limit was
// passed, the tree overruns the Markov model's 64-bit words, or a chain of
// the search is too stiff for uniformization (rate x T past its limit);
// [missing_task_time] without a usable task time. Where no list is given,
// `limit` (when not null) is set to the cause.
// The tree is validated and read on its graph.
EngineResult<std::optional<std::vector<CutSequence>>> find_cut_sequences(const Tree& tree, const CompiledTree& graph,
                                                                         NodeBudget* budget = nullptr,
                                                                         CutSequenceLimit* limit = nullptr);

}  // namespace kolve
