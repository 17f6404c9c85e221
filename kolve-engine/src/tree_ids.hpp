// Every id of a tree, hashed once: which kinds of element carry it, the
// graph node it stands for and, for a gate id, the slot of the gates with it
// (the last one standing for them); every gate input resolved once against
// it. Validation checks the tree on this table and the compiled graph is
// made from it, so an analysis resolves the tree's ids exactly once.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"

namespace kolve {

struct TreeIds {
  static constexpr std::uint8_t kGate = 1, kEvent = 2, kHouse = 4;
  struct Entry {
    std::uint8_t kinds = 0;
    std::int64_t gate_slot = -1;
    // The node of the id: its event, else its first gate, else its first
    // house (a valid tree has one element per id).
    GraphNode node = kGraphFalse;
    std::uint32_t house = kNotHouse;  // the position of its first house event
  };
  std::unordered_map<std::string_view, Entry> ids;
  std::vector<const Gate*> gate_entry;   // slot -> last gate with the id
  std::vector<const Entry*> inputs;      // the gates' inputs in list order; nullptr: unknown id
  std::vector<std::size_t> first_input;  // gate index -> its first input in `inputs`

  // Hands each repeated id to `repeated`, in the order gates, events, houses.
  template <class Repeated>
  TreeIds(const Tree& tree, Repeated repeated);

  const Entry* find(std::string_view id) const {
    const auto it = ids.find(id);
    return it == ids.end() ? nullptr : &it->second;
  }
  bool is_gate(std::string_view id) const {
    const Entry* e = find(id);
    return e != nullptr && (e->kinds & kGate) != 0;
  }
  // The resolved inputs of gate number g.
  const Entry* const* inputs_of(std::size_t g) const { return inputs.data() + first_input[g]; }
};

// The graph of the tree from its resolved ids; an id that names nothing is
// the false constant.
CompiledTree compile_from(const Tree& tree, const TreeIds& table);

template <class Repeated>
TreeIds::TreeIds(const Tree& tree, Repeated repeated) {
  ids.reserve(tree.gates.size() + tree.events.size() + tree.houses.size());
  auto visit = [&](const std::string& id, std::uint8_t kind) -> Entry& {
    auto [it, inserted] = ids.try_emplace(id);
    if (!inserted) repeated(id);
    it->second.kinds |= kind;
    return it->second;
  };
  const auto events = static_cast<GraphNode>(tree.events.size());
  for (std::size_t j = 0; j < tree.gates.size(); ++j) {
    const Gate& g = tree.gates[j];
    Entry& entry = visit(g.id, kGate);
    if (entry.gate_slot < 0) {
      entry.gate_slot = static_cast<std::int64_t>(gate_entry.size());
      entry.node = events + static_cast<GraphNode>(j);
      gate_entry.push_back(&g);
    } else {
      gate_entry[static_cast<std::size_t>(entry.gate_slot)] = &g;
    }
  }
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    Entry& entry = visit(tree.events[i].id, kEvent);
    if (entry.node >= events) entry.node = static_cast<GraphNode>(i);  // no event yet
  }
  for (std::size_t i = 0; i < tree.houses.size(); ++i) {
    const HouseEvent& h = tree.houses[i];
    const bool fresh = ids.find(h.id) == ids.end();
    Entry& entry = visit(h.id, kHouse);
    if (fresh) entry.node = h.state ? kGraphTrue : kGraphFalse;
    if (entry.house == kNotHouse) entry.house = static_cast<std::uint32_t>(i);
  }
  first_input.reserve(tree.gates.size() + 1);
  std::size_t total = 0;
  for (const Gate& g : tree.gates) total += g.inputs.size();
  inputs.reserve(total);
  for (const Gate& g : tree.gates) {
    first_input.push_back(inputs.size());
    for (const std::string& input : g.inputs) inputs.push_back(find(input));
  }
  first_input.push_back(inputs.size());
}

}  // namespace kolve
