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

}  // namespace

std::vector<bool> coalesced_gates(const CompiledTree& graph) {
  // Per gate: its number of uses, and the last gate that uses it.
  std::vector<std::uint32_t> uses(graph.gates, 0), parent(graph.gates, 0);
  for (std::uint32_t j = 0; j < graph.gates; ++j)
    for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i)
      if (graph.is_gate(graph.inputs[i])) {
        ++uses[graph.gate_of(graph.inputs[i])];
        parent[graph.gate_of(graph.inputs[i])] = j;
      }
  std::vector<bool> folded(graph.gates, false);
  for (std::uint32_t g = 0; g < graph.gates; ++g) {
    const Family family = family_of(graph.kind[g]);
    folded[g] = uses[g] == 1 && family != Family::None && family == family_of(graph.kind[parent[g]]) &&
                !(graph.is_gate(graph.top) && graph.gate_of(graph.top) == g);
  }
  return folded;
}

CompiledTree coalesce_nested_gates(const CompiledTree& graph) {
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
    if (folded[j]) {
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

}  // namespace kolve
