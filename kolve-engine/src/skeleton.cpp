// The static skeleton of a dynamic tree and its minimal path sets.
#include "kolve/skeleton.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "kolve/build.hpp"
#include "kolve/mcs.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

// `name`, with underscores appended until it is neither taken nor made.
std::string fresh_name(std::string name, const std::unordered_set<std::string>& taken,
                       const std::set<std::string>& made) {
  while (taken.count(name) || made.count(name)) name += '_';
  return name;
}

// Strongly connected groups of gates (iterative Tarjan); a group of one
// gate without a self-reference is no loop and is left out.
std::vector<std::vector<std::size_t>> gate_loops(const Tree& skeleton,
                                                 const std::unordered_map<std::string, std::size_t>& gate_at) {
  const std::size_t n = skeleton.gates.size();
  std::vector<std::vector<std::size_t>> edges(n);
  for (std::size_t g = 0; g < n; ++g)
    for (const std::string& input : skeleton.gates[g].inputs)
      if (auto it = gate_at.find(input); it != gate_at.end()) edges[g].push_back(it->second);
  constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> index(n, kUnseen), low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::vector<std::size_t>> loops;
  std::size_t counter = 0;
  struct Frame {
    std::size_t gate, next;
  };
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kUnseen) continue;
    std::vector<Frame> frames{{root, 0}};
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next < edges[f.gate].size()) {
        const std::size_t to = edges[f.gate][f.next++];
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
      const std::size_t g = f.gate;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().gate] = std::min(low[frames.back().gate], low[g]);
      if (low[g] != index[g]) continue;
      std::vector<std::size_t> group;
      std::size_t member;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        group.push_back(member);
      } while (member != g);
      const bool self_loop = std::find(edges[g].begin(), edges[g].end(), g) != edges[g].end();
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
// gates of round r - 1, round 0 the dependents' own events, and the last
// round, whose gates read the fixed point, keeps the gates' names for the
// rest of the tree.
void unroll_loops(Tree& skeleton, const std::unordered_map<std::string, std::string>& dependent_of_made,
                  const std::unordered_set<std::string>& taken, std::set<std::string>& made) {
  std::unordered_map<std::string, std::size_t> gate_at;
  for (std::size_t i = 0; i < skeleton.gates.size(); ++i) gate_at.emplace(skeleton.gates[i].id, i);
  std::vector<Gate> rounds;
  for (const std::vector<std::size_t>& loop : gate_loops(skeleton, gate_at)) {
    std::size_t made_in_loop = 0;
    std::unordered_set<std::string> in_loop;
    for (std::size_t g : loop) {
      in_loop.insert(skeleton.gates[g].id);
      made_in_loop += dependent_of_made.count(skeleton.gates[g].id);
    }
    const std::size_t count = made_in_loop + 1;
    // names[r][id]: the id of gate `id` in round r.
    std::vector<std::unordered_map<std::string, std::string>> names(count);
    for (std::size_t r = 0; r + 1 < count; ++r)
      for (std::size_t g : loop) {
        const std::string& id = skeleton.gates[g].id;
        const std::string name = fresh_name(id + "__" + std::to_string(r), taken, made);
        made.insert(name);
        names[r].emplace(id, name);
      }
    for (std::size_t g : loop) names[count - 1].emplace(skeleton.gates[g].id, skeleton.gates[g].id);
    for (std::size_t r = 0; r < count; ++r)
      for (std::size_t g : loop) {
        Gate copy = skeleton.gates[g];
        copy.id = names[r].at(copy.id);
        for (std::string& input : copy.inputs) {
          if (!in_loop.count(input)) continue;
          if (auto d = dependent_of_made.find(input); d != dependent_of_made.end()) {
            input = r == 0 ? d->second : names[r - 1].at(input);
          } else {
            input = names[r].at(input);
          }
        }
        if (r + 1 == count) {
          skeleton.gates[g] = std::move(copy);
        } else {
          rounds.push_back(std::move(copy));
        }
      }
  }
  for (Gate& g : rounds) skeleton.gates.push_back(std::move(g));
}

}  // namespace

Tree static_skeleton(const Tree& tree) {
  std::unordered_set<std::string> fdep_ids;
  std::map<std::string, std::vector<std::string>> triggers_of;  // bytewise key order
  std::unordered_set<std::string> taken;
  for (const Gate& g : tree.gates) {
    taken.insert(g.id);
    if (g.gate.kind != GateKind::Fdep) continue;
    fdep_ids.insert(g.id);
    for (std::size_t i = 1; i < g.inputs.size(); ++i) triggers_of[g.inputs[i]].push_back(g.inputs[0]);
  }
  for (const BasicEvent& e : tree.events) taken.insert(e.id);
  for (const HouseEvent& h : tree.houses) taken.insert(h.id);

  std::set<std::string> made;
  std::unordered_map<std::string, std::string> redirect;
  std::unordered_map<std::string, std::string> dependent_of_made;
  std::vector<Gate> made_gates;
  for (const auto& [dependent, triggers] : triggers_of) {
    const std::string name = fresh_name(kFdepGatePrefix + dependent, taken, made);
    made.insert(name);
    Gate g{name, GateType::of(GateKind::Or), {dependent}};
    g.inputs.insert(g.inputs.end(), triggers.begin(), triggers.end());
    made_gates.push_back(std::move(g));
    redirect.emplace(dependent, name);
    dependent_of_made.emplace(name, dependent);
  }
  // Chained dependencies: a trigger that is a dependent itself counts with
  // its own triggers.
  for (Gate& g : made_gates)
    for (std::size_t i = 1; i < g.inputs.size(); ++i)
      if (auto it = redirect.find(g.inputs[i]); it != redirect.end()) g.inputs[i] = it->second;

  Tree skeleton;
  skeleton.top = tree.top;
  for (const Gate& g : tree.gates) {
    if (g.gate.kind == GateKind::Fdep) continue;
    Gate copy = g;
    if (copy.gate.is_dynamic()) copy.gate = GateType::of(GateKind::And);
    for (std::string& input : copy.inputs)
      if (auto it = redirect.find(input); it != redirect.end()) input = it->second;
    skeleton.gates.push_back(std::move(copy));
  }
  for (Gate& g : made_gates) skeleton.gates.push_back(std::move(g));
  skeleton.events = tree.events;
  skeleton.houses = tree.houses;
  skeleton.task_time = tree.task_time;
  skeleton.mc_trials = tree.mc_trials;
  skeleton.solve_method = tree.solve_method;

  // An fdep gate never fails: its id reads as a false house. The gate is
  // gone, so its id names nothing else.
  for (const Gate& g : tree.gates)
    if (g.gate.kind == GateKind::Fdep) skeleton.houses.push_back(HouseEvent{g.id, false});
  unroll_loops(skeleton, dependent_of_made, taken, made);
  return skeleton;
}

SkeletonDiagram skeleton_diagram(const Tree& tree, const CompiledTree&, NodeBudget* budget) {
  const Tree skeleton = static_skeleton(tree);
  const CompiledTree graph = compile_tree(skeleton);
  SkeletonDiagram diagram;
  diagram.order = structural_event_order(graph);
  diagram.bdd = build_bdd(with_event_order(skeleton, diagram.order), with_event_order(graph, diagram.order), budget);
  return diagram;
}

CutSetList dynamic_path_sets(const Tree& tree, const CompiledTree&, NodeBudget* budget) {
  const Tree dual = dual_tree(static_skeleton(tree));
  const Bdd bdd = build_bdd(with_structural_event_order(dual), budget);
  const NodeId paths = minimal_solutions(*bdd.manager, bdd.root);
  CutSetList sets;
  if (count_cut_sets(*bdd.manager, paths) <= kMaxDynamicPathSets)
    sets = cut_sets_as_names(*bdd.manager, paths, bdd.var_names);
  if (budget) budget->used -= bdd.manager->size() - 2;  // its nodes are freed here
  return sets;
}

}  // namespace kolve
