// decomposed_set_count (declared in compiled_tree.hpp).
#pragma once

#include <algorithm>
#include <limits>

namespace kolve {

namespace set_count_detail {
inline std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
inline std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max() : a * b;
}
}  // namespace set_count_detail

template <class CountModule>
std::optional<std::uint64_t> decomposed_set_count(const CompiledTree& graph, bool dual, CountModule count_module) {
  using namespace set_count_detail;
  const std::vector<GraphConstant> constant = gate_constants(graph);
  const std::vector<bool> module = find_modules(graph);
  // The value of a constant node or gate in the counted function (the dual
  // swaps them): true counts one (empty) set, false none.
  const auto constant_of = [&](GraphNode n) {
    GraphConstant c = GraphConstant::None;
    if (n == kGraphTrue) c = GraphConstant::True;
    else if (n == kGraphFalse) c = GraphConstant::False;
    else if (graph.is_gate(n)) c = constant[graph.gate_of(n)];
    if (dual && c != GraphConstant::None) c = c == GraphConstant::True ? GraphConstant::False : GraphConstant::True;
    return c;
  };
  std::vector<std::optional<std::uint64_t>> memo(graph.gates);
  std::vector<bool> done(graph.gates, false);
  std::vector<std::uint32_t> seen_at(graph.events, 0);
  std::uint32_t stamp = 0;
  // Counts gate j, whose subgraph is a module or the top's; iteratively,
  // inputs first, so that deep trees need no deep stack.
  const auto count_gate = [&](std::uint32_t root) -> std::optional<std::uint64_t> {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{root, graph.first_input[root]}};
    while (!stack.empty()) {
      auto& [at, next] = stack.back();
      if (next < graph.first_input[at + 1]) {
        const GraphNode in = graph.inputs[next++];
        if (graph.is_gate(in) && constant_of(in) == GraphConstant::None) {
          const std::uint32_t g = graph.gate_of(in);
          // Inputs of a decomposable gate are modules (or events).
          if (!done[g] && module[g]) stack.emplace_back(g, graph.first_input[g]);
        }
        continue;
      }
      const std::uint32_t j = stack.back().first;  // by value: the entry goes
      stack.pop_back();
      done[j] = true;
      // Inputs: events once each and module gates; constants folded.
      ++stamp;
      bool disjoint = true;
      std::vector<std::uint64_t> counts;
      std::size_t trues = 0, falses = 0;
      for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1] && disjoint; ++i) {
        const GraphNode in = graph.inputs[i];
        const GraphConstant c = constant_of(in);
        if (c == GraphConstant::True) {
          ++trues;
        } else if (c == GraphConstant::False) {
          ++falses;
        } else if (graph.is_gate(in)) {
          const std::uint32_t g = graph.gate_of(in);
          if (!module[g] || !memo[g]) disjoint = false;
          else counts.push_back(*memo[g]);
        } else {
          if (seen_at[in] == stamp) disjoint = false;
          seen_at[in] = stamp;
          counts.push_back(1);
        }
      }
      // Module gates seen twice among the inputs share their events.
      if (disjoint) {
        std::vector<GraphNode> gates_in;
        for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i)
          if (graph.is_gate(graph.inputs[i]) && constant_of(graph.inputs[i]) == GraphConstant::None)
            gates_in.push_back(graph.inputs[i]);
        std::sort(gates_in.begin(), gates_in.end());
        disjoint = std::adjacent_find(gates_in.begin(), gates_in.end()) == gates_in.end();
      }
      if (!disjoint) {
        // The top's own diagram is what the analysis builds anyway.
        memo[j] = j == root || !module[j] ? std::nullopt : count_module(j);
        continue;
      }
      const std::size_t n = counts.size() + trues + falses;
      GateKind kind = graph.kind[j];
      std::uint64_t need = graph.k[j];
      if (kind == GateKind::Inhibit) kind = GateKind::And;
      if (kind == GateKind::And) need = n;
      if (kind == GateKind::Or) need = 1;
      if (dual) need = n - need + 1;
      // At least `need` of the inputs: the constants first.
      need = trues >= need ? 0 : need - trues;
      if (need == 0) {
        memo[j] = 1;  // constantly true: the empty set
        continue;
      }
      if (need > counts.size()) {
        memo[j] = 0;
        continue;
      }
      // The elementary symmetric sum of order `need` of the counts.
      std::vector<std::uint64_t> e(need + 1, 0);
      e[0] = 1;
      for (std::uint64_t c : counts)
        for (std::uint64_t r = need; r >= 1; --r) e[r] = add(e[r], mul(e[r - 1], c));
      memo[j] = e[need];
    }
    return memo[root];
  };
  const GraphConstant top_constant = constant_of(graph.top);
  if (top_constant != GraphConstant::None) return top_constant == GraphConstant::True ? 1 : 0;
  if (!graph.is_gate(graph.top)) return 1;
  return count_gate(graph.gate_of(graph.top));
}

}  // namespace kolve
