// Word helpers and fast paths shared by the Markov sources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kolve/markov.hpp"

namespace kolve {

inline std::uint64_t event_bit(std::uint32_t index) { return index < 64 ? std::uint64_t{1} << index : 0; }

inline bool pand_bit_set(std::uint64_t order, int bit) { return bit >= 0 && bit < 64 && ((order >> bit) & 1u) != 0; }

inline std::uint64_t spare_slot(std::uint64_t slots, std::size_t position) {
  return position < kMaxMarkovSpares ? (slots >> (4 * position)) & 0xfu : 0;
}

inline std::uint64_t with_spare_slot(std::uint64_t slots, std::size_t position, std::uint64_t value) {
  if (position >= kMaxMarkovSpares) return slots;
  const unsigned shift = static_cast<unsigned>(4 * position);
  return (slots & ~(std::uint64_t{0xf} << shift)) | ((value & 0xfu) << shift);
}

// The event a spare gate uses at this slot value, or -1 when the slot names
// no unit (15, or past the standbys).
inline std::int64_t active_unit(const SpareGate& spare, std::uint64_t slot) {
  if (slot == 0) return spare.primary;
  if (slot == kSpareFailedSlot || slot - 1 >= spare.standbys.size()) return -1;
  return spare.standbys[slot - 1];
}

bool evaluate_gate(const MarkovModel& model, const CompiledGate& gate, const MarkovState& state,
                   const std::vector<std::uint8_t>& values);
void evaluate_gates(const MarkovModel& model, const MarkovState& state, std::vector<std::uint8_t>& values);

// Whether `event` is the active unit of a working spare gate other than
// position `except` (pass spares.size() to examine every gate).
bool is_active_unit(const MarkovModel& model, std::uint32_t event, std::uint64_t spare_slots, std::size_t except);

// Spare switching to a fixed point: a working spare gate whose active unit
// has failed takes its first standby that is working and not in use by
// another spare gate, or is failed when none is left. `is_failed(event)`
// reads the failed set in whatever form the caller keeps it.
template <class IsFailed>
std::uint64_t settle_spare_slots(const MarkovModel& model, std::uint64_t spare_slots, IsFailed is_failed) {
  if (model.spares.empty()) return spare_slots;
  const std::size_t count = std::min(model.spares.size(), kMaxMarkovSpares);
  for (;;) {
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
      const SpareGate& spare = model.spares[i];
      const std::uint64_t v = spare_slot(spare_slots, i);
      if (v == kSpareFailedSlot) continue;
      const std::int64_t active = active_unit(spare, v);
      if (active >= 0 && !is_failed(static_cast<std::uint32_t>(active))) continue;
      std::uint64_t j = kSpareFailedSlot;
      const std::size_t usable = std::min(spare.standbys.size(), kMaxStandbysPerSpare);
      for (std::size_t p = 0; p < usable; ++p) {
        const std::uint32_t unit = spare.standbys[p];
        if (is_failed(unit)) continue;
        if (is_active_unit(model, unit, spare_slots, i)) continue;
        j = p + 1;
        break;
      }
      if (j != v) {
        spare_slots = with_spare_slot(spare_slots, i, j);
        changed = true;
      }
    }
    if (!changed) return spare_slots;
  }
}

// Gate values of the state after a transition from `before`, bottom-up, with
// the pand order updated on the way; returns the new order word.
std::uint64_t evaluate_after(const MarkovModel& model, const MarkovState& before,
                             const std::vector<std::uint8_t>& before_values, std::uint64_t failed,
                             std::uint64_t spare_slots, std::vector<std::uint8_t>& values);

// complete_transition with the source state's gate values already known;
// `values` ends holding the values of the resulting state.
MarkovState complete_from(const MarkovModel& model, const MarkovState& before,
                          const std::vector<std::uint8_t>& before_values, std::uint64_t failed,
                          std::vector<std::uint8_t>& values, bool* top_failed);

// outgoing_transitions with scratch buffers for the gate values.
void outgoing_transitions(const MarkovModel& model, const std::vector<EventRate>& rates, const MarkovState& state,
                          std::vector<OutgoingTransition>& out, std::vector<std::uint8_t>& before_values,
                          std::vector<std::uint8_t>& after_values);

}  // namespace kolve
