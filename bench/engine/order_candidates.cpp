// Measures variable-order heuristics on one tree (the engine's Tree JSON):
// for each, the nodes made building the top's diagram, the top diagram's
// size, the diagram steps and the wall time of the whole static analysis in
// that order (median of REPEAT runs, default 3).
//   order_candidates TREE.json
// Candidates: "smallest" (the engine's order: a gate's events first, then
// its gates, smallest first), "events-first" (events first, gates in list
// order), "list" (inputs in list order, depth-first), "largest" (events
// first, gates largest first), "shared" (events first, gates most-used
// first), and "pre-smallest", "pre-events", "pre-list", "pre-shared": the
// same walks on the graph normalised and coalesced (graph_pass_*.hpp).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <string>

#include "kolve/build.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/graph_pass_coalesce.hpp"
#include "kolve/graph_pass_normalise.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/variable_order.hpp"
#include "tree_file.hpp"

namespace {

using namespace kolve;

enum class Rule { Smallest, EventsFirst, List, Largest, Shared };

std::vector<std::uint32_t> walk_order(const CompiledTree& g, Rule rule) {
  const std::vector<GraphConstant> constant = gate_constants(g);
  std::vector<double> size(g.gates, 0), uses(g.gates, 0);
  // Sizes (events below, counted at every use) in inputs-first order: the
  // gate indices of a valid tree need not be in that order, so memoise.
  std::vector<int> state(g.gates, 0);
  for (std::uint32_t root = 0; root < g.gates; ++root) {
    if (state[root]) continue;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> st{{root, g.first_input[root]}};
    state[root] = 1;
    while (!st.empty()) {
      auto& [j, next] = st.back();
      if (next < g.first_input[j + 1]) {
        const GraphNode in = g.inputs[next++];
        if (g.is_gate(in) && !state[g.gate_of(in)]) {
          state[g.gate_of(in)] = 1;
          st.emplace_back(g.gate_of(in), g.first_input[g.gate_of(in)]);
        }
        continue;
      }
      const std::uint32_t at = j;
      double s = 0;
      for (std::uint32_t i = g.first_input[at]; i < g.first_input[at + 1]; ++i) {
        const GraphNode in = g.inputs[i];
        if (g.is_gate(in)) s += size[g.gate_of(in)], uses[g.gate_of(in)] += 1;
        else if (in < g.events) s += 1;
      }
      size[at] = s;
      st.pop_back();
    }
  }
  std::vector<std::vector<GraphNode>> arranged(g.gates);
  for (std::uint32_t j = 0; j < g.gates; ++j) {
    std::vector<GraphNode> in(g.inputs.begin() + g.first_input[j], g.inputs.begin() + g.first_input[j + 1]);
    if (rule != Rule::List) {
      auto gates = std::stable_partition(in.begin(), in.end(), [&](GraphNode n) { return !g.is_gate(n); });
      std::stable_sort(gates, in.end(), [&](GraphNode a, GraphNode b) {
        if (rule == Rule::Smallest) return size[g.gate_of(a)] < size[g.gate_of(b)];
        if (rule == Rule::Largest) return size[g.gate_of(a)] > size[g.gate_of(b)];
        if (rule == Rule::Shared) return uses[g.gate_of(a)] > uses[g.gate_of(b)];
        return false;
      });
    }
    arranged[j] = std::move(in);
  }
  std::vector<std::uint32_t> order;
  std::vector<bool> placed(g.events, false), visited(g.gates, false);
  if (g.is_gate(g.top) && constant[g.gate_of(g.top)] == GraphConstant::None) {
    std::vector<std::pair<std::uint32_t, std::size_t>> st{{g.gate_of(g.top), 0}};
    visited[g.gate_of(g.top)] = true;
    while (!st.empty()) {
      auto& [j, next] = st.back();
      if (next == arranged[j].size()) {
        st.pop_back();
        continue;
      }
      const GraphNode in = arranged[j][next++];
      if (in < g.events) {
        if (!placed[in]) placed[in] = true, order.push_back(in);
      } else if (g.is_gate(in) && !visited[g.gate_of(in)] && constant[g.gate_of(in)] == GraphConstant::None) {
        visited[g.gate_of(in)] = true;
        st.emplace_back(g.gate_of(in), 0);
      }
    }
  } else if (g.top < g.events) {
    placed[g.top] = true;
    order.push_back(g.top);
  }
  for (std::uint32_t i = 0; i < g.events; ++i)
    if (!placed[i]) order.push_back(i);
  return order;
}

void measure_one(const char* name, const Tree& tree, const std::vector<std::uint32_t>& order, int repeat) {
  const Tree ordered = with_event_order(tree, order);
  const CompiledTree graph = compile_tree(ordered);
  NodeBudget budget{std::uint64_t{1} << 26};
  BddManager manager(&budget, graph.size());
  BddBuilder builder(graph, manager);
  const NodeId root = builder.build_top();
  const std::size_t made = manager.size();
  const std::size_t top_nodes = reachable_nodes(manager, {root}).size();
  std::vector<double> times;
  std::string answer = "ok";
  for (int r = 0; r < repeat; ++r) {
    EngineSettings settings;
    const auto t0 = std::chrono::steady_clock::now();
    const auto result = analyze_static_tree_bdd_in_event_order(ordered, graph, settings);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!result.has_value()) answer = result.has_failure() ? "failure" : "rejected";
  }
  std::sort(times.begin(), times.end());
  std::printf("%-13s made %9zu top %8zu analysis %8.4f s %s\n", name, made, top_nodes, times[times.size() / 2],
              answer.c_str());
  std::fflush(stdout);
}

// A candidate whose diagram passes the budgets is reported as such, and the
// next one measured.
void measure(const char* name, const Tree& tree, const std::vector<std::uint32_t>& order, int repeat) {
  try {
    measure_one(name, tree, order, repeat);
  } catch (const std::exception& e) {
    std::printf("%-13s past the budget (%s)\n", name, e.what());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: order_candidates TREE.json\n";
    return 2;
  }
  const std::optional<Tree> read = bench::read_tree_file(argv[1]);
  if (!read) return 2;
  const Tree& tree = *read;
  const int repeat = std::getenv("REPEAT") ? std::atoi(std::getenv("REPEAT")) : 3;
  const CompiledTree graph = compile_tree(tree);
  measure("smallest", tree, structural_event_order(tree), repeat);
  measure("events-first", tree, walk_order(graph, Rule::EventsFirst), repeat);
  measure("list", tree, walk_order(graph, Rule::List), repeat);
  measure("largest", tree, walk_order(graph, Rule::Largest), repeat);
  measure("shared", tree, walk_order(graph, Rule::Shared), repeat);
  // The same walks on the graph as the passes leave it (house constants
  // out, nested gates of one type coalesced): a coalesced group's events
  // all come before the gates below it.
  const CompiledTree passed = coalesce_nested_gates(normalise_gates(graph));
  measure("pre-smallest", tree, walk_order(passed, Rule::Smallest), repeat);
  measure("pre-events", tree, walk_order(passed, Rule::EventsFirst), repeat);
  measure("pre-list", tree, walk_order(passed, Rule::List), repeat);
  measure("pre-shared", tree, walk_order(passed, Rule::Shared), repeat);
  return 0;
}
