// normalise_gates: inhibit as and, constants out of the inputs, the votes
// that are an or or an and as such, one-input gates passed through.
#include "kolve/graph_pass_normalise.hpp"

#include <utility>

namespace kolve {

namespace {

bool is_static(GateKind kind) {
  return kind == GateKind::And || kind == GateKind::Or || kind == GateKind::Inhibit || kind == GateKind::Vote;
}

// Gates with every gate input before them (the graph has no cycle).
std::vector<std::uint32_t> children_first(const CompiledTree& graph) {
  std::vector<std::uint32_t> order;
  order.reserve(graph.gates);
  std::vector<std::uint8_t> seen(graph.gates, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
  for (std::uint32_t root = 0; root < graph.gates; ++root) {
    if (seen[root] != 0) continue;
    seen[root] = 1;
    stack.assign(1, {root, graph.first_input[root]});
    while (!stack.empty()) {
      auto& [j, next] = stack.back();
      if (next < graph.first_input[j + 1]) {
        const GraphNode in = graph.inputs[next++];
        if (graph.is_gate(in) && seen[graph.gate_of(in)] == 0) {
          seen[graph.gate_of(in)] = 1;
          stack.emplace_back(graph.gate_of(in), graph.first_input[graph.gate_of(in)]);
        }
        continue;
      }
      order.push_back(j);
      stack.pop_back();
    }
  }
  return order;
}

}  // namespace

CompiledTree normalise_gates(const CompiledTree& graph) {
  const std::vector<GraphConstant> constant = gate_constants(graph);
  std::vector<GateKind> kind(graph.gates);
  std::vector<std::uint32_t> k(graph.gates, 0);
  std::vector<std::vector<GraphNode>> lists(graph.gates);
  // What a reference to a node reads after the pass: a constant, the one
  // input of a pass-through gate, or the node itself.
  std::vector<GraphNode> seen_as(graph.gates);
  const auto reference = [&](GraphNode n) {
    if (!graph.is_gate(n)) return n;
    return seen_as[graph.gate_of(n)];
  };
  for (std::uint32_t j : children_first(graph)) {
    const GraphNode self = graph.events + j;
    seen_as[j] = self;
    const auto begin = graph.inputs.begin() + graph.first_input[j];
    const auto end = graph.inputs.begin() + graph.first_input[j + 1];
    if (!is_static(graph.kind[j])) {
      kind[j] = graph.kind[j];
      k[j] = graph.k[j];
      lists[j].assign(begin, end);
      continue;
    }
    if (constant[j] != GraphConstant::None) {
      // An and of nothing is true, an or of nothing false.
      kind[j] = constant[j] == GraphConstant::True ? GateKind::And : GateKind::Or;
      seen_as[j] = constant[j] == GraphConstant::True ? kGraphTrue : kGraphFalse;
      continue;
    }
    GateKind as = graph.kind[j] == GateKind::Inhibit ? GateKind::And : graph.kind[j];
    std::uint32_t need = graph.k[j];
    std::vector<GraphNode>& list = lists[j];
    for (auto it = begin; it != end; ++it) {
      const GraphNode in = reference(*it);
      if (in == kGraphTrue) {
        if (as == GateKind::Vote) --need;  // an and drops it; an or would be constant
        continue;
      }
      if (in == kGraphFalse) continue;  // an or or a vote drops it; an and would be constant
      list.push_back(in);
    }
    if (as == GateKind::Vote) {
      if (need == 1) as = GateKind::Or;
      else if (need == list.size()) as = GateKind::And;
    }
    kind[j] = as;
    k[j] = as == GateKind::Vote ? need : 0;
    if (list.size() == 1 && as != GateKind::Vote) seen_as[j] = list.front();
  }
  CompiledTree out;
  out.events = graph.events;
  out.gates = graph.gates;
  out.top = graph.top;
  out.kind = std::move(kind);
  out.k = std::move(k);
  out.first_input.reserve(graph.gates + 1);
  out.inputs.reserve(graph.inputs.size());
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    out.first_input.push_back(static_cast<std::uint32_t>(out.inputs.size()));
    out.inputs.insert(out.inputs.end(), lists[j].begin(), lists[j].end());
  }
  out.first_input.push_back(static_cast<std::uint32_t>(out.inputs.size()));
  return out;
}

}  // namespace kolve
