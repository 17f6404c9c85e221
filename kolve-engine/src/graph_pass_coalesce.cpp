// coalesce_nested_gates: an and under an and, an or under an or, used once,
// listed in its parent's place.
#include "kolve/graph_pass_coalesce.hpp"

#include <utility>

namespace kolve {

namespace {

enum class Family : std::uint8_t { None, And, Or };

Family family_of(GateKind kind) {
  if (kind == GateKind::And || kind == GateKind::Inhibit) return Family::And;
  if (kind == GateKind::Or) return Family::Or;
  return Family::None;
}

// Per gate: its number of uses, and the last gate that uses it (its only
// one where it has one use).
void count_uses(const CompiledTree& graph, std::vector<std::uint32_t>& uses, std::vector<std::uint32_t>& parent) {
  uses.assign(graph.gates, 0);
  parent.assign(graph.gates, 0);
  for (std::uint32_t j = 0; j < graph.gates; ++j)
    for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i)
      if (graph.is_gate(graph.inputs[i])) {
        ++uses[graph.gate_of(graph.inputs[i])];
        parent[graph.gate_of(graph.inputs[i])] = j;
      }
}

}  // namespace

std::vector<bool> coalesced_gates(const CompiledTree& graph) {
  std::vector<std::uint32_t> uses, parent;
  count_uses(graph, uses, parent);
  std::vector<bool> folded(graph.gates, false);
  for (std::uint32_t g = 0; g < graph.gates; ++g) {
    const Family family = family_of(graph.kind[g]);
    folded[g] = uses[g] == 1 && family != Family::None && family == family_of(graph.kind[parent[g]]) &&
                !(graph.is_gate(graph.top) && graph.gate_of(graph.top) == g);
  }
  return folded;
}

CompiledTree coalesce_nested_gates(const CompiledTree& graph, bool expand_folded) {
  const std::vector<bool> folded = coalesced_gates(graph);
  CompiledTree out;
  out.events = graph.events;
  out.gates = graph.gates;
  out.top = graph.top;
  out.kind = graph.kind;
  out.k = graph.k;
  out.first_input.reserve(graph.gates + 1);
  out.inputs.reserve(graph.inputs.size());
  // Inputs of a gate, entering each folded input in place (a stack of
  // positions in the lists, so that long chains need no recursion).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    out.first_input.push_back(static_cast<std::uint32_t>(out.inputs.size()));
    if (folded[j] && !expand_folded) {
      out.inputs.insert(out.inputs.end(), graph.inputs.begin() + graph.first_input[j],
                        graph.inputs.begin() + graph.first_input[j + 1]);
      continue;
    }
    stack.assign(1, {j, graph.first_input[j]});
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next == graph.first_input[at + 1]) {
        stack.pop_back();
        continue;
      }
      const GraphNode in = graph.inputs[next++];
      if (graph.is_gate(in) && folded[graph.gate_of(in)]) {
        stack.emplace_back(graph.gate_of(in), graph.first_input[graph.gate_of(in)]);
      } else {
        out.inputs.push_back(in);
      }
    }
  }
  out.first_input.push_back(static_cast<std::uint32_t>(out.inputs.size()));
  return out;
}

std::size_t expanded_input_count(const CompiledTree& graph) {
  const std::vector<bool> folded = coalesced_gates(graph);
  // Per folded gate, the inputs it lists expanded, children first (a
  // folded gate's one user comes after it in no fixed place, so memoised
  // on a walk).
  std::vector<std::size_t> listed(graph.gates, 0);
  std::vector<std::uint8_t> state(graph.gates, 0);  // 0 new, 1 on the walk, 2 done
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  const auto walk = [&](std::uint32_t root) {
    stack.assign(1, {root, graph.first_input[root]});
    state[root] = 1;
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next < graph.first_input[at + 1]) {
        const GraphNode in = graph.inputs[next++];
        if (graph.is_gate(in) && folded[graph.gate_of(in)] && state[graph.gate_of(in)] == 0) {
          state[graph.gate_of(in)] = 1;
          stack.emplace_back(graph.gate_of(in), graph.first_input[graph.gate_of(in)]);
        }
        continue;
      }
      std::size_t n = 0;
      for (std::uint32_t i = graph.first_input[at]; i < graph.first_input[at + 1]; ++i) {
        const GraphNode in = graph.inputs[i];
        n += graph.is_gate(in) && folded[graph.gate_of(in)] ? listed[graph.gate_of(in)] : 1;
      }
      listed[at] = n;
      state[at] = 2;
      stack.pop_back();
    }
  };
  std::size_t total = 0;
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (state[j] == 0) walk(j);
    total += listed[j];
  }
  return total;
}

FoldedGroups folded_groups(const CompiledTree& graph) {
  const std::vector<bool> folded = coalesced_gates(graph);
  std::vector<std::uint32_t> uses, parent;
  count_uses(graph, uses, parent);
  // Each folded gate's group: its parent's, up the chain of folded parents
  // (a folded gate's one user is the gate whose inputs list it).
  std::vector<std::uint32_t> root(graph.gates);
  for (std::uint32_t g = 0; g < graph.gates; ++g) {
    std::uint32_t r = g;
    for (std::uint32_t steps = 0; folded[r] && steps <= graph.gates; ++steps) r = parent[r];
    root[g] = r;
  }
  FoldedGroups groups;
  groups.first.assign(graph.gates + 1, 0);
  for (std::uint32_t g = 0; g < graph.gates; ++g)
    if (folded[g]) ++groups.first[root[g] + 1];
  for (std::uint32_t j = 0; j < graph.gates; ++j) groups.first[j + 1] += groups.first[j];
  groups.members.resize(groups.first[graph.gates]);
  std::vector<std::uint32_t> at(groups.first.begin(), groups.first.end() - 1);
  for (std::uint32_t g = 0; g < graph.gates; ++g)
    if (folded[g]) groups.members[at[root[g]]++] = g;
  return groups;
}

}  // namespace kolve
