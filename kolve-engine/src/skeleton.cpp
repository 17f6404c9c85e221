// The static skeleton of a dynamic tree and its minimal path sets.
#include "kolve/skeleton.hpp"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "kolve/build.hpp"
#include "kolve/mcs.hpp"

namespace kolve {

namespace {

// A name starting with `base` that is neither taken nor made yet.
std::string fresh_name(std::string name, const std::unordered_set<std::string>& taken,
                       const std::set<std::string>& made) {
  while (taken.count(name) || made.count(name)) name += '_';
  return name;
}

// Replaces every input that would close a loop by `false_id`: a depth-first
// walk from every gate, an input leading back onto the walk's path is cut.
void break_loops(Tree& skeleton, const std::string& false_id, bool& used) {
  std::unordered_map<std::string, std::size_t> gate_at;
  for (std::size_t i = 0; i < skeleton.gates.size(); ++i) gate_at.emplace(skeleton.gates[i].id, i);
  enum : std::uint8_t { Unseen, OnPath, Done };
  std::vector<std::uint8_t> mark(skeleton.gates.size(), Unseen);
  struct Frame {
    std::size_t gate;
    std::size_t next;
  };
  for (std::size_t root = 0; root < skeleton.gates.size(); ++root) {
    if (mark[root] != Unseen) continue;
    std::vector<Frame> stack{{root, 0}};
    mark[root] = OnPath;
    while (!stack.empty()) {
      Frame& f = stack.back();
      Gate& g = skeleton.gates[f.gate];
      if (f.next == g.inputs.size()) {
        mark[f.gate] = Done;
        stack.pop_back();
        continue;
      }
      std::string& input = g.inputs[f.next++];
      auto it = gate_at.find(input);
      if (it == gate_at.end()) continue;
      if (mark[it->second] == OnPath) {
        input = false_id;
        used = true;
      } else if (mark[it->second] == Unseen) {
        mark[it->second] = OnPath;
        stack.push_back({it->second, 0});
      }
    }
  }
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
  std::vector<Gate> made_gates;
  for (const auto& [dependent, triggers] : triggers_of) {
    const std::string name = fresh_name(kFdepGatePrefix + dependent, taken, made);
    made.insert(name);
    Gate g{name, GateType::of(GateKind::Or), {dependent}};
    g.inputs.insert(g.inputs.end(), triggers.begin(), triggers.end());
    made_gates.push_back(std::move(g));
    redirect.emplace(dependent, name);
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
  bool false_used = false;
  for (const Gate& g : tree.gates)
    if (g.gate.kind == GateKind::Fdep) skeleton.houses.push_back(HouseEvent{g.id, false});
  for (const HouseEvent& h : skeleton.houses) taken.insert(h.id);
  const std::string false_id = fresh_name("__false", taken, made);
  break_loops(skeleton, false_id, false_used);
  if (false_used) skeleton.houses.push_back(HouseEvent{false_id, false});
  return skeleton;
}

CutSetList dynamic_path_sets(const Tree& tree, NodeBudget* budget) {
  const Tree dual = dual_tree(static_skeleton(tree));
  const Bdd bdd = build_bdd(dual, budget);
  const NodeId paths = minimal_solutions(*bdd.manager, bdd.root);
  CutSetList sets;
  if (count_cut_sets(*bdd.manager, paths) <= kMaxDynamicPathSets)
    sets = cut_sets_as_names(*bdd.manager, paths, bdd.var_names);
  if (budget) budget->used -= bdd.manager->size() - 2;  // its nodes are freed here
  return sets;
}

}  // namespace kolve
