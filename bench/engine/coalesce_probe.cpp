// Measures the top's build on the coalesced graph against the build on the
// tree's own graph, and the diagrams of the gates that coalescing folds away,
// each built alone from its flattened inputs, in the top's variable order and
// in an order of its own.
//   coalesce_probe TREE.json
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/graph_pass_coalesce.hpp"
#include "kolve/variable_order.hpp"
#include "tree_file.hpp"

namespace {

using namespace kolve;

// The cost of one build: steps charged to the budget, the manager's size when the build ended, and
// the nodes reachable from the finished root. A build stopped by its step limit has diagram 0.
struct Built {
  std::uint64_t steps = 0;
  std::size_t made = 0;
  std::size_t diagram = 0;
};

// Each call gets its own budget and manager, so no build profits from an earlier one. The node
// limit is the largest 64-bit value, which leaves the step limit as the one bound that matters;
// its default is as large.
Built build(const CompiledTree& g, GraphNode top, std::uint64_t steps = ~std::uint64_t{0}) {
  NodeBudget budget{~std::uint64_t{0}};
  budget.step_limit = steps;
  BddManager manager(&budget, g.size());
  BddBuilder builder(g, manager);
  try {
    const NodeId root = builder.build_node(top);
    return {budget.steps, manager.size(), reachable_nodes(manager, {root}).size()};
  } catch (const WorkBudgetExceeded&) {
    // The budget and manager outlive the throw, so the work done up to the stop is still reported;
    // there is no root to count from.
    return {budget.steps, manager.size(), 0};
  }
}

void probe(const char* name, const CompiledTree& plain) {
  const CompiledTree coalesced = coalesce_nested_gates(plain);
  const CompiledTree flat = coalesce_nested_gates(plain, true);
  const std::vector<bool> folded = coalesced_gates(plain);
  // The top keeps its node number through coalescing, so plain.top names it in both graphs.
  const Built p = build(plain, plain.top), c = build(coalesced, plain.top);
  // The same cap of 1048576 steps for both graphs; a build that ends sooner reports its full size.
  const Built p20 = build(plain, plain.top, 1u << 20), c20 = build(coalesced, plain.top, 1u << 20);
  std::printf("%s: made within 2^20 steps: plain %zu, coalesced %zu\n", name, p20.made, c20.made);
  std::size_t n_folded = 0;
  for (bool f : folded) n_folded += f;
  std::printf(
      "%s: top plain %llu steps %zu made %zu nodes; coalesced %llu steps %zu made; inputs %zu -> flat %zu; "
      "%zu of %u gates folded\n",
      name, (unsigned long long)p.steps, p.made, p.diagram, (unsigned long long)c.steps, c.made, plain.inputs.size(),
      flat.inputs.size(), n_folded, plain.gates);
  Built worst, worst_own;
  std::uint64_t steps = 0, steps_own = 0;
  std::uint32_t worst_gate = 0;
  for (std::uint32_t j = 0; j < plain.gates; ++j) {
    if (!folded[j]) continue;
    // Events are numbered before gates, so with 100 events gate 3 is node 103.
    const Built b = build(flat, plain.events + j);
    // Parts shared by several folded gates are counted again for each.
    steps += b.steps;
    if (b.made > worst.made) worst = b, worst_gate = j;
    CompiledTree sub = flat;
    // The order is derived from the graph's top, so the copy is rooted at this gate first.
    sub.top = plain.events + j;
    const std::vector<std::uint32_t> own = structural_event_order(sub);
    const CompiledTree reordered = with_event_order(sub, own);
    const Built o = build(reordered, plain.events + j);
    steps_own += o.steps;
    // May be another gate than worst_gate.
    if (o.made > worst_own.made) worst_own = o;
  }
  std::printf(
      "  folded alone, top's order: %llu steps in all, largest made %zu (gate %u, %zu nodes); own order: %llu "
      "steps, largest made %zu (%zu nodes)\n",
      (unsigned long long)steps, worst.made, worst_gate, worst.diagram, (unsigned long long)steps_own, worst_own.made,
      worst_own.diagram);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: coalesce_probe TREE.json\n";
    return 2;
  }
  const std::optional<Tree> tree = bench::read_tree_file(argv[1]);
  if (!tree) return 2;
  const CompiledTree graph = compile_tree(*tree);
  probe("smallest", with_event_order(graph, structural_event_order(graph)));
  probe("largest", with_event_order(graph, structural_event_order(graph, OrderRule::LargestFirst)));
  return 0;
}
