// A validated static tree compiled once into dense indices: node i < events
// is event i, node events + j is gate j; gate inputs are index arrays; house
// events are the two constant nodes. Passes over the graph (constants,
// modules, set counts) read it instead of resolving ids again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kolve/model.hpp"

namespace kolve {

using GraphNode = std::uint32_t;
inline constexpr GraphNode kGraphFalse = 0xFFFFFFFEu;
inline constexpr GraphNode kGraphTrue = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNotHouse = 0xFFFFFFFFu;

struct CompiledTree {
  std::uint32_t events = 0;
  std::uint32_t gates = 0;
  std::vector<GateKind> kind;              // per gate
  std::vector<std::uint32_t> k;            // per gate; a vote's k
  std::vector<std::uint32_t> first_input;  // per gate, and one past the last
  std::vector<GraphNode> inputs;           // in list order, repeats kept
  GraphNode top = kGraphFalse;
  // Per input, the position in the tree's houses of the house event it
  // names, else kNotHouse; filled only for a tree with an fdep gate, whose
  // skeleton redirects the uses of one dependent house, not of every house
  // of its state.
  std::vector<std::uint32_t> input_house;

  bool is_gate(GraphNode n) const { return n >= events && n < events + gates; }
  std::uint32_t gate_of(GraphNode n) const { return n - events; }
  std::size_t size() const { return std::size_t{events} + gates; }
};

// The graph of a validated tree (the first gate, event and house of an id,
// as validation leaves only one). An id that names nothing compiles to the
// false constant; validation reports it first.
CompiledTree compile_tree(const Tree& tree);

// House-event constants carried up: the constant each gate is (None where
// its value depends on events), by the rules of and, or, inhibit and vote.
enum class GraphConstant : std::uint8_t { None, False, True };
std::vector<GraphConstant> gate_constants(const CompiledTree& graph);

// Modules (Dutuit and Rauzy's linear-time test): gate j is a module when no
// node below it is reached from outside its own subgraph. Gates the top
// does not reach are no modules.
std::vector<bool> find_modules(const CompiledTree& graph);

// Per gate, a bound from above of its number of minimal cut sets (or, with
// `dual`, path sets): the count as if no two inputs shared an event (or:
// sum; and: product; k-of-n: the k-th elementary symmetric sum), saturating
// at 2^64 - 1; 1 for a constantly true gate, 0 for a false one.
std::vector<std::uint64_t> sharing_free_counts(const CompiledTree& graph, bool dual);

// The number of minimal cut sets (or, with `dual`, path sets) of the top,
// where the graph decomposes: a gate whose inputs share no event is counted
// from its inputs' counts (or: sum; and: product; k-of-n: the k-th
// elementary symmetric sum), saturating at 2^64 - 1. A module whose inputs
// do share events is counted by `count_module` (given the gate index;
// nullopt when it cannot say). Nullopt where the top does not decompose.
template <class CountModule>
std::optional<std::uint64_t> decomposed_set_count(const CompiledTree& graph, bool dual, CountModule count_module);

}  // namespace kolve

#include "kolve/compiled_tree_count.hpp"
