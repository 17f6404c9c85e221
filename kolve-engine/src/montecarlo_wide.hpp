// The multi-word walker of a dynamic tree: the Markov model's step rule
// (inclusive pand order, fdep closure, spare switching, seq constraints) on a
// failed set of any number of words. The pand order and the spare slots keep
// their 64-bit words, so the limits on pand gates, spare gates and standbys
// stay.
#pragma once

#include <cstdint>
#include <vector>

#include "kolve/markov.hpp"
#include "kolve/montecarlo.hpp"

namespace kolve {

class WideDynamicWalker {
 public:
  WideDynamicWalker(const MarkovModel& model, const std::vector<EventRate>& timed);
  TrajectoryOutcome walk(double horizon, SplitMix64& generator);

 private:
  using Words = std::vector<std::uint64_t>;
  struct State {
    Words failed;
    std::uint64_t pand_order = ~std::uint64_t{0};
    std::uint64_t spare_slots = 0;
  };
  struct Link {
    NodeRef trigger;
    std::vector<std::uint32_t> dependents;
  };

  static bool test(const Words& w, std::uint32_t i) { return ((w[i / 64] >> (i % 64)) & 1u) != 0; }
  static void set(Words& w, std::uint32_t i) { w[i / 64] |= std::uint64_t{1} << (i % 64); }

  bool node_failed(const NodeRef& in, const State& s, const std::vector<std::uint8_t>& values) const;
  bool gate_failed(const CompiledGate& gate, const State& s, const std::vector<std::uint8_t>& values) const;
  void evaluate(const State& s, std::vector<std::uint8_t>& values) const;
  std::uint64_t evaluate_after(const State& before, const std::vector<std::uint8_t>& before_values, const Words& failed,
                               std::uint64_t spare_slots, std::vector<std::uint8_t>& values) const;
  std::uint64_t settle_spares(const Words& failed, std::uint64_t spare_slots) const;
  // The state after `before` once `failed` has been closed under the fdeps
  // and the spare gates have switched; whether the top has failed there.
  bool complete(const State& before, const std::vector<std::uint8_t>& before_values, Words failed, State& out);

  const MarkovModel& model_;
  const std::vector<EventRate>& timed_;
  std::size_t words_;
  std::vector<std::vector<std::uint32_t>> seq_predecessors_;
  std::vector<Link> links_;
  State start_;
  bool start_failed_ = false;
  std::vector<std::uint8_t> before_, after_;
  struct Enabled {
    std::uint32_t event;
    double rate;
  };
  std::vector<Enabled> enabled_;
};

}  // namespace kolve
