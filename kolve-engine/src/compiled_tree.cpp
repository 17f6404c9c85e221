// The compiled graph of a static tree, its house constants and its modules.
#include "kolve/compiled_tree.hpp"

#include <algorithm>

#include "kolve/compiled_tree_count.hpp"
#include "tree_ids.hpp"

namespace kolve {

// Each gate's inputs become one slice of a shared array: gate j owns inputs[first_input[j]] up to,
// but not including, inputs[first_input[j + 1]]. With slice starts 0, 2, 5, gate 1 reads inputs 2,
// 3 and 4.
CompiledTree compile_from(const Tree& tree, const TreeIds& table) {
  CompiledTree graph;
  graph.events = static_cast<std::uint32_t>(tree.events.size());
  graph.gates = static_cast<std::uint32_t>(tree.gates.size());
  graph.inputs.reserve(table.inputs.size());
  // An input without a table entry is compiled as the constant false, so later passes need no null
  // check.
  for (const TreeIds::Entry* input : table.inputs) graph.inputs.push_back(input == nullptr ? kGraphFalse : input->node);
  graph.first_input.reserve(graph.gates + 1);
  graph.kind.reserve(graph.gates);
  graph.k.reserve(graph.gates);
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    graph.kind.push_back(tree.gates[j].gate.kind);
    graph.k.push_back(tree.gates[j].gate.k);
    graph.first_input.push_back(static_cast<std::uint32_t>(table.first_input[j]));
  }
  // This closing bound gives first_input one element more than there are gates, which makes
  // first_input[j + 1] valid for the last gate too.
  graph.first_input.push_back(static_cast<std::uint32_t>(table.inputs.size()));
  // input_house runs parallel to inputs but is filled only when the tree has an Fdep gate.
  // Otherwise it stays empty and must not be indexed.
  if (std::find(graph.kind.begin(), graph.kind.end(), GateKind::Fdep) != graph.kind.end()) {
    graph.input_house.reserve(table.inputs.size());
    for (const TreeIds::Entry* input : table.inputs)
      graph.input_house.push_back(input == nullptr || input->node < kGraphFalse ? kNotHouse : input->house);
  }
  const TreeIds::Entry* top = table.find(tree.top);
  // A top that the table cannot find also turns into the constant false.
  graph.top = top == nullptr ? kGraphFalse : top->node;
  return graph;
}

CompiledTree compile_tree(const Tree& tree) {
  return compile_from(tree, TreeIds(tree, [](const std::string&) {}));
}

namespace {

// Gates in an order in which every gate comes after its gate inputs.
std::vector<std::uint32_t> inputs_first(const CompiledTree& graph) {
  // The walk keeps its own stack of (gate, next input index), so deep trees do not use up the call
  // stack. Every gate serves as a root, which also places gates the top does not reach.
  std::vector<std::uint32_t> order;
  order.reserve(graph.gates);
  std::vector<std::uint8_t> state(graph.gates, 0);  // 0 new, 1 on the stack, 2 placed
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  for (std::uint32_t root = 0; root < graph.gates; ++root) {
    if (state[root] != 0) continue;
    stack.assign(1, {root, graph.first_input[root]});
    state[root] = 1;
    while (!stack.empty()) {
      // These references point into the stack, and the emplace_back below may move its storage.
      // That is why next is advanced first and neither name is used after the push.
      auto& [j, next] = stack.back();
      if (next < graph.first_input[j + 1]) {
        const GraphNode in = graph.inputs[next++];
        // A gate already on the stack is not pushed again. On a cycle the walk would therefore
        // still end, but no order could put every input first.
        if (graph.is_gate(in) && state[graph.gate_of(in)] == 0) {
          state[graph.gate_of(in)] = 1;
          stack.emplace_back(graph.gate_of(in), graph.first_input[graph.gate_of(in)]);
        }
        continue;
      }
      state[j] = 2;
      order.push_back(j);
      stack.pop_back();
    }
  }
  return order;
}

}  // namespace

// Carries the graph's true and false constants upward in a single pass, relying on inputs_first to
// settle a gate's inputs beforehand. None means only that the constants do not decide the gate;
// gate kinds outside the switch stay None.
std::vector<GraphConstant> gate_constants(const CompiledTree& graph) {
  std::vector<GraphConstant> constant(graph.gates, GraphConstant::None);
  for (std::uint32_t j : inputs_first(graph)) {
    std::size_t trues = 0, falses = 0;
    const std::size_t n = graph.first_input[j + 1] - graph.first_input[j];
    for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i) {
      const GraphNode in = graph.inputs[i];
      const GraphConstant c = in == kGraphTrue    ? GraphConstant::True
                              : in == kGraphFalse ? GraphConstant::False
                              : graph.is_gate(in) ? constant[graph.gate_of(in)]
                                                  : GraphConstant::None;
      trues += c == GraphConstant::True;
      falses += c == GraphConstant::False;
    }
    switch (graph.kind[j]) {
      case GateKind::And:
      case GateKind::Inhibit:
        // With no inputs both counts equal n, so an empty And is true and an empty Or below is
        // false.
        if (falses > 0) constant[j] = GraphConstant::False;
        else if (trues == n) constant[j] = GraphConstant::True;
        break;
      case GateKind::Or:
        if (trues > 0) constant[j] = GraphConstant::True;
        else if (falses == n) constant[j] = GraphConstant::False;
        break;
      case GateKind::Vote:
        // A vote is lost once too few inputs can still be true: for 2 of 4 with three false, 4 - 3
        // = 1 is less than 2.
        if (trues >= graph.k[j]) constant[j] = GraphConstant::True;
        else if (n - falses < graph.k[j]) constant[j] = GraphConstant::False;
        break;
      default: break;
    }
  }
  return constant;
}

// Counts sets per gate as if no input were shared: Or adds its inputs' counts, And multiplies
// them, and a vote sums the products over every choice of k inputs. A node reached by several
// paths is counted anew on each. With dual set, constants and thresholds are swapped for those of
// the dual tree.
std::vector<std::uint64_t> sharing_free_counts(const CompiledTree& graph, bool dual) {
  using namespace set_count_detail;
  const std::vector<GraphConstant> constant = gate_constants(graph);
  std::vector<std::uint64_t> count(graph.gates, 0);
  for (std::uint32_t j : inputs_first(graph)) {
    GraphConstant c = constant[j];
    if (dual && c != GraphConstant::None) c = c == GraphConstant::True ? GraphConstant::False : GraphConstant::True;
    if (c != GraphConstant::None) {
      // True is met by the empty set alone, hence 1; false is met by no set.
      count[j] = c == GraphConstant::True ? 1 : 0;
      continue;
    }
    std::vector<std::uint64_t> counts;
    std::size_t trues = 0, n = 0;
    for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i) {
      const GraphNode in = graph.inputs[i];
      ++n;
      GraphConstant ci = in == kGraphTrue    ? GraphConstant::True
                         : in == kGraphFalse ? GraphConstant::False
                         : graph.is_gate(in) ? constant[graph.gate_of(in)]
                                             : GraphConstant::None;
      if (dual && ci != GraphConstant::None)
        ci = ci == GraphConstant::True ? GraphConstant::False : GraphConstant::True;
      if (ci == GraphConstant::True) ++trues;
      else if (ci == GraphConstant::None) counts.push_back(graph.is_gate(in) ? count[graph.gate_of(in)] : 1);
    }
    GateKind kind = graph.kind[j] == GateKind::Inhibit ? GateKind::And : graph.kind[j];
    std::uint64_t need = kind == GateKind::And ? n : kind == GateKind::Or ? 1 : graph.k[j];
    // The dual of k of n is n - k + 1 of n: And over 3 inputs goes from 3 to 1, Or from 1 to 3.
    // Here n must still include the constant inputs.
    if (dual) need = n - need + 1;
    need = trues >= need ? 0 : need - trues;
    if (need == 0 || need > counts.size()) {
      count[j] = need == 0 ? 1 : 0;
      continue;
    }
    std::vector<std::uint64_t> e(need + 1, 0);
    e[0] = 1;
    // After each x, e[r] holds the sum of products over all choices of r counts so far. r runs
    // downward so that e[r - 1] does not yet contain x; upward, x would be multiplied in twice.
    // For need 2 and counts 1, 2, 3, e[2] goes 0, 2, 11, which is 1*2 + 1*3 + 2*3.
    for (std::uint64_t x : counts)
      for (std::uint64_t r = need; r >= 1; --r) e[r] = add(e[r], mul(e[r - 1], x));
    count[j] = e[need];
  }
  return count;
}

// Flags, by gate index, the gates whose nodes below are reached from nowhere else. Gates that are
// constant or not reached from the top stay false.
std::vector<bool> find_modules(const CompiledTree& graph) {
  std::vector<bool> module(graph.gates, false);
  if (!graph.is_gate(graph.top)) return module;
  const std::vector<GraphConstant> constant = gate_constants(graph);
  // Constant inputs are left out of the walk, so an event shared only with a constant gate does
  // not stop another gate from being a module.
  const auto counted = [&](GraphNode n) {
    return n < graph.events || (graph.is_gate(n) && constant[graph.gate_of(n)] == GraphConstant::None);
  };
  if (!counted(graph.top)) return module;
  // One depth-first walk from the top dates every visit of a node: its
  // first, its last, and for a gate the date it is left.
  std::vector<std::uint64_t> first(graph.size(), 0), last(graph.size(), 0), left(graph.gates, 0);
  std::vector<std::uint32_t> by_leaving;
  std::uint64_t date = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  const auto visit = [&](GraphNode n) {
    // Dates start at 1, which leaves 0 in first to mean not yet visited. A repeat visit only moves
    // last; the gate's inputs are not walked again.
    ++date;
    const bool fresh = first[n] == 0;
    if (fresh) first[n] = date;
    last[n] = date;
    if (fresh && graph.is_gate(n)) stack.emplace_back(graph.gate_of(n), graph.first_input[graph.gate_of(n)]);
  };
  visit(graph.top);
  while (!stack.empty()) {
    auto& [j, next] = stack.back();
    if (next < graph.first_input[j + 1]) {
      const GraphNode in = graph.inputs[next++];
      if (counted(in)) visit(in);
      continue;
    }
    left[j] = ++date;
    last[graph.events + j] = std::max(last[graph.events + j], date);
    by_leaving.push_back(j);
    stack.pop_back();
  }
  // A gate is a module when every node below it is first and last visited
  // between its first visit and its leaving. Gates in the order they were
  // left: every gate input was left before.
  std::vector<std::uint64_t> low(graph.gates, 0), high(graph.gates, 0);
  for (std::uint32_t j : by_leaving) {
    std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
    for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i) {
      const GraphNode in = graph.inputs[i];
      if (!counted(in)) continue;
      lo = std::min(lo, first[in]);
      hi = std::max(hi, last[in]);
      if (graph.is_gate(in)) {
        // Merging the input gate's own range makes low and high cover everything below j, not just
        // its direct inputs.
        lo = std::min(lo, low[graph.gate_of(in)]);
        hi = std::max(hi, high[graph.gate_of(in)]);
      }
    }
    low[j] = lo;
    high[j] = hi;
    // Say the top has gates G over a, b and H over b, c. G is entered at 2 and left at 5, but b is
    // seen at 4 and again at 7, so G fails with hi = 7. H, entered at 6, fails with lo = 4. The
    // top spans 1 to 10 with lo = 2 and hi = 9, and passes.
    module[j] = lo > first[graph.events + j] && hi < left[j];
  }
  return module;
}

}  // namespace kolve
