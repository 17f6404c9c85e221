// The static skeleton of a dynamic tree and its minimal path sets.
#include "kolve/skeleton.hpp"

#include <algorithm>
#include <map>

#include "kolve/build.hpp"
#include "kolve/mcs.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

// Gates and their inputs as the skeleton is put together.
struct GateList {
  std::vector<GateKind> kind;
  std::vector<std::uint32_t> k;
  std::vector<std::vector<GraphNode>> inputs;

  std::uint32_t add(GateKind gate_kind, std::uint32_t gate_k, std::vector<GraphNode> gate_inputs) {
    kind.push_back(gate_kind);
    k.push_back(gate_k);
    inputs.push_back(std::move(gate_inputs));
    return static_cast<std::uint32_t>(kind.size() - 1);
  }
};

// What a dependency is keyed by: the node an input names, except that a
// house event is its own (houses of one state are one constant node).
using DependentKey = std::uint64_t;
DependentKey key_of(const CompiledTree& graph, std::uint32_t input) {
  const std::uint32_t house = graph.input_house.empty() ? kNotHouse : graph.input_house[input];
  return house == kNotHouse ? DependentKey{graph.inputs[input]} : (DependentKey{1} << 32) | house;
}

// Strongly connected groups of gates (iterative Tarjan); a group of one
// gate without a self-reference is no loop and is left out.
std::vector<std::vector<std::uint32_t>> gate_loops(const GateList& gates, std::uint32_t events) {
  const std::size_t n = gates.kind.size();
  const auto gate_of = [&](GraphNode in) -> std::int64_t {
    return in >= events && in - events < n ? static_cast<std::int64_t>(in - events) : -1;
  };
  constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> index(n, kUnseen), low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<std::uint32_t> stack;
  std::vector<std::vector<std::uint32_t>> loops;
  std::size_t counter = 0;
  struct Frame {
    std::uint32_t gate;
    std::size_t next;
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (index[root] != kUnseen) continue;
    std::vector<Frame> frames{{root, 0}};
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next < gates.inputs[f.gate].size()) {
        const std::int64_t to_gate = gate_of(gates.inputs[f.gate][f.next++]);
        if (to_gate < 0) continue;
        const auto to = static_cast<std::uint32_t>(to_gate);
        if (index[to] == kUnseen) {
          index[to] = low[to] = counter++;
          stack.push_back(to);
          on_stack[to] = true;
          frames.push_back({to, 0});
        } else if (on_stack[to]) {
          low[f.gate] = std::min(low[f.gate], index[to]);
        }
        continue;
      }
      const std::uint32_t g = f.gate;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().gate] = std::min(low[frames.back().gate], low[g]);
      if (low[g] != index[g]) continue;
      std::vector<std::uint32_t> group;
      std::uint32_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        group.push_back(member);
      } while (member != g);
      const auto& own = gates.inputs[g];
      const bool self_loop = std::find(own.begin(), own.end(), events + g) != own.end();
      if (group.size() > 1 || self_loop) {
        std::sort(group.begin(), group.end());
        loops.push_back(std::move(group));
      }
    }
  }
  return loops;
}

// Loops arise only through the or gates made for dependents: a dependent
// inside its own trigger's subtree. A dependent fails when it fails itself
// or a trigger fails, triggers read with the dependents' states: the least
// fixed point of these equations. Starting from every dependent's own event
// and applying the equations once per made gate of the loop reaches it
// (each round that changes anything fails one more dependent), so the loop's
// gates are copied into one round more than that: round r reads the made
// gates of round r - 1, round 0 the dependents themselves (a made gate's
// first input), and the last round, whose gates read the fixed point, is
// the loop's own gates, which the rest of the tree reads.
void unroll_loops(GateList& gates, std::uint32_t events, const std::vector<bool>& made) {
  std::vector<std::uint32_t> copy_of(gates.kind.size(), 0);  // of a loop gate, in the round at hand
  std::vector<bool> in_loop(gates.kind.size(), false);
  for (const std::vector<std::uint32_t>& loop : gate_loops(gates, events)) {
    std::size_t made_in_loop = 0;
    for (std::uint32_t g : loop) {
      in_loop[g] = true;
      made_in_loop += made[g];
    }
    const std::size_t rounds = made_in_loop + 1;
    // names[r][i]: the gate that stands for loop gate loop[i] in round r.
    std::vector<std::vector<GraphNode>> names(rounds, std::vector<GraphNode>(loop.size()));
    for (std::size_t r = 0; r + 1 < rounds; ++r)
      for (std::size_t i = 0; i < loop.size(); ++i)
        names[r][i] = events + static_cast<GraphNode>(gates.add(gates.kind[loop[i]], gates.k[loop[i]], {}));
    for (std::size_t i = 0; i < loop.size(); ++i) names[rounds - 1][i] = events + loop[i];
    for (std::size_t r = 0; r < rounds; ++r) {
      for (std::size_t i = 0; i < loop.size(); ++i) copy_of[loop[i]] = static_cast<std::uint32_t>(i);
      for (std::size_t i = 0; i < loop.size(); ++i) {
        std::vector<GraphNode> inputs = gates.inputs[loop[i]];
        for (GraphNode& input : inputs) {
          if (input < events || input - events >= in_loop.size() || !in_loop[input - events]) continue;
          const std::uint32_t g = input - events;
          if (made[g]) input = r == 0 ? gates.inputs[g].front() : names[r - 1][copy_of[g]];
          else input = names[r][copy_of[g]];
        }
        gates.inputs[names[r][i] - events] = std::move(inputs);
      }
    }
    for (std::uint32_t g : loop) in_loop[g] = false;
  }
}

}  // namespace

CompiledTree skeleton_graph(const CompiledTree& graph) {
  const std::uint32_t events = graph.events;
  const auto is_fdep = [&](GraphNode n) { return graph.is_gate(n) && graph.kind[graph.gate_of(n)] == GateKind::Fdep; };
  // An fdep gate never fails: where it is named it reads as false.
  const auto plain = [&](GraphNode n) { return is_fdep(n) ? kGraphFalse : n; };

  // The triggers of every dependent, in gate order and input order (a
  // dependent listed twice in one gate collects its trigger twice).
  std::map<DependentKey, std::vector<std::uint32_t>> triggers_of;  // by the inputs' positions
  std::map<DependentKey, std::uint32_t> first_use;
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (graph.kind[j] != GateKind::Fdep) continue;
    for (std::uint32_t i = graph.first_input[j] + 1; i < graph.first_input[j + 1]; ++i) {
      triggers_of[key_of(graph, i)].push_back(graph.first_input[j]);
      first_use.try_emplace(key_of(graph, i), i);
    }
  }

  // The tree's gates keep their places (an fdep gate's as an unused gate
  // without inputs); one or gate per dependent follows, of the dependent
  // and its triggers.
  GateList gates;
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    const GateKind kind = graph.kind[j];
    if (kind == GateKind::Fdep) gates.add(GateKind::Or, 0, {});
    else if (kind >= GateKind::Pand) gates.add(GateKind::And, 0, {});
    else gates.add(kind, graph.k[j], {});
  }
  std::map<DependentKey, GraphNode> redirect;
  std::vector<DependentKey> made_for;
  for (const auto& [dependent, triggers] : triggers_of) {
    redirect.emplace(dependent, events + gates.add(GateKind::Or, 0, {}));
    made_for.push_back(dependent);
  }
  const auto redirected = [&](std::uint32_t input) {
    if (auto it = redirect.find(key_of(graph, input)); it != redirect.end()) return it->second;
    return plain(graph.inputs[input]);
  };
  for (std::uint32_t j = 0; j < graph.gates; ++j) {
    if (graph.kind[j] == GateKind::Fdep) continue;
    for (std::uint32_t i = graph.first_input[j]; i < graph.first_input[j + 1]; ++i)
      gates.inputs[j].push_back(redirected(i));
  }
  // Chained dependencies: a trigger that is a dependent itself counts with
  // its own triggers.
  for (std::size_t m = 0; m < made_for.size(); ++m) {
    std::vector<GraphNode>& inputs = gates.inputs[graph.gates + m];
    inputs.push_back(plain(graph.inputs[first_use.at(made_for[m])]));
    for (std::uint32_t trigger : triggers_of.at(made_for[m])) inputs.push_back(redirected(trigger));
  }
  std::vector<bool> made(gates.kind.size(), false);
  for (std::size_t m = 0; m < made_for.size(); ++m) made[graph.gates + m] = true;
  unroll_loops(gates, events, made);

  CompiledTree skeleton;
  skeleton.events = events;
  skeleton.gates = static_cast<std::uint32_t>(gates.kind.size());
  skeleton.kind = std::move(gates.kind);
  skeleton.k = std::move(gates.k);
  for (const std::vector<GraphNode>& inputs : gates.inputs) {
    skeleton.first_input.push_back(static_cast<std::uint32_t>(skeleton.inputs.size()));
    skeleton.inputs.insert(skeleton.inputs.end(), inputs.begin(), inputs.end());
  }
  skeleton.first_input.push_back(static_cast<std::uint32_t>(skeleton.inputs.size()));
  skeleton.top = plain(graph.top);
  return skeleton;
}

SkeletonDiagram skeleton_diagram(const Tree& tree, const CompiledTree& graph, NodeBudget* budget) {
  const CompiledTree skeleton = skeleton_graph(graph);
  SkeletonDiagram diagram;
  diagram.order = structural_event_order(skeleton);
  diagram.bdd = build_bdd(with_event_order(tree, diagram.order), with_event_order(skeleton, diagram.order), budget);
  return diagram;
}

CutSetList dynamic_path_sets(const Tree& tree, const CompiledTree& graph, NodeBudget* budget) {
  const SkeletonDiagram skeleton = skeleton_diagram(tree, graph, budget);
  BddManager& manager = *skeleton.bdd.manager;
  const NodeId paths = minimal_dual_solutions(manager, skeleton.bdd.root);
  CutSetList sets;
  if (count_cut_sets(manager, paths) <= kMaxDynamicPathSets)
    sets = SetLister(skeleton.bdd.var_names).list(manager, paths);
  if (budget) budget->used -= manager.size() - 2;  // its nodes are freed here
  return sets;
}

}  // namespace kolve
