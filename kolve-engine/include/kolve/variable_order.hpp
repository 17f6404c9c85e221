// The order of a static tree's variables in its diagram, chosen from the
// tree's structure. The order of the events list says nothing about the
// tree: a list written level by level makes an ordinary tree's diagram
// explode. Every result is a function of the tree alone, so any order gives
// the same sets and, up to rounding, the same numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"

namespace kolve {

// Event indices in diagram order: a depth-first, left-most walk from the top
// in which house events are constants (an input that decides its gate cuts
// the gate's other inputs off) and a gate's event inputs are placed, in
// list order, before the walk enters its gate inputs; then the events the
// walk never meets, in their own order. The same tree always gives the
// same order.
//
// `rule` orders a gate's gate inputs for the walk by the number of events
// below them (a shared one counted at every use): smallest first (the
// default) or largest first. Each is far better than the other on some
// trees (a factor of 10 to 30 in the diagrams' nodes), neither on all; the
// analysis races them (order_race.hpp).
enum class OrderRule : std::uint8_t { SmallestFirst, LargestFirst };
std::vector<std::uint32_t> structural_event_order(const CompiledTree& graph, OrderRule rule = OrderRule::SmallestFirst);
std::vector<std::uint32_t> structural_event_order(const Tree& tree, OrderRule rule = OrderRule::SmallestFirst);

// The tree with its events listed in structural_event_order.
Tree with_structural_event_order(const Tree& tree);
// The tree with event order[j] of `tree` as its event j (order is a
// permutation of the event indices).
Tree with_event_order(const Tree& tree, const std::vector<std::uint32_t>& order);
// The graph with its event order[j] as its event j.
CompiledTree with_event_order(const CompiledTree& graph, const std::vector<std::uint32_t>& order);

}  // namespace kolve
