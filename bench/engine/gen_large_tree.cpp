// Writes a seeded large random static tree as Open-PSA MEF XML, events
// listed level by level (breadth-first from the top, as a tree drawn level
// by level lists them): a top or-tree over modules and the events they leave
// over, each module an and of two or a 2-of-3 vote over three or-branches of
// up to about 32 inputs; a branch is an or-tree of 2 to 5 inputs per gate
// over events, a rare and of two events, shared events and subtrees of other
// branches. The first tree from SEED on whose cut and
// path sets both stay within 100000 is written; with `dual` its dual (the
// path sets are the dual's cut sets, for SCRAM).
//   gen_large_tree SEED EVENTS [dual|unchecked]
#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "kolve/build.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "kolve/variable_order.hpp"
#include "mef_writer.hpp"

namespace {

using namespace kolve;

Tree generate(std::uint64_t seed, int events) {
  std::mt19937_64 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Tree t;
  int gate_count = 0;
  auto new_gate = [&](GateKind kind, std::vector<std::string> inputs, std::uint32_t k = 0) {
    t.gates.push_back(Gate{"G" + std::to_string(gate_count++), GateType::of(kind, k), std::move(inputs)});
    return t.gates.back().id;
  };
  // Joins the front of the queue into or gates of 2 to 5 distinct inputs
  // (in id order when `made` collects them, else in queue order), each new
  // gate queued at the back, until at most `until` nodes are left.
  auto join_into_or_gates = [&](std::deque<std::string>& level, std::size_t until, std::vector<std::string>* made) {
    while (level.size() > until) {
      std::vector<std::string> inputs;
      const int n = uniform(2, 5);
      while (!level.empty() && static_cast<int>(inputs.size()) < n) {
        if (std::find(inputs.begin(), inputs.end(), level.front()) == inputs.end()) inputs.push_back(level.front());
        level.pop_front();
      }
      if (made) std::sort(inputs.begin(), inputs.end());
      const std::string g = new_gate(GateKind::Or, inputs);
      if (made) made->push_back(g);
      level.push_back(g);
    }
  };
  const int modules = std::min(14, uniform(6, 12) + events / 1000);
  std::vector<std::string> top_inputs;
  std::vector<std::string> made_branch_gates;  // for shared subtrees
  int next_event = 0;
  std::vector<std::string> all_events;
  for (int m = 0; m < modules; ++m) {
    const bool vote = uniform(0, 9) < 4;
    const int branches = vote ? 3 : 2;
    const int per_branch = std::max(2, std::min(32, events / (modules * (vote ? 3 : 2))) + uniform(-2, 2));
    std::vector<std::string> branch_roots;
    for (int b = 0; b < branches; ++b) {
      std::deque<std::string> level;
      for (int i = 0; i < per_branch; ++i) {
        const int pick = uniform(0, 999);
        if (pick < 40 && !all_events.empty()) {
          level.push_back(all_events[uniform(0, static_cast<int>(all_events.size()) - 1)]);  // shared event
        } else if (pick < 60 && !made_branch_gates.empty()) {
          level.push_back(made_branch_gates[uniform(0, static_cast<int>(made_branch_gates.size()) - 1)]);
        } else if (pick < 63 && next_event + 1 < events) {
          const std::string a = "e" + std::to_string(next_event++), c = "e" + std::to_string(next_event++);
          all_events.push_back(a);
          all_events.push_back(c);
          level.push_back(new_gate(GateKind::And, {a, c}));
        } else if (next_event < events) {
          all_events.push_back("e" + std::to_string(next_event++));
          level.push_back(all_events.back());
        }
      }
      join_into_or_gates(level, 1, &made_branch_gates);
      if (!level.empty()) branch_roots.push_back(level.front());
    }
    std::set<std::string> distinct(branch_roots.begin(), branch_roots.end());
    if (distinct.size() < 2) continue;
    std::vector<std::string> inputs(distinct.begin(), distinct.end());
    top_inputs.push_back(vote && inputs.size() == 3 ? new_gate(GateKind::Vote, inputs, 2)
                                                    : new_gate(GateKind::And, inputs));
  }
  // The events the modules left over hang below the top's or-tree.
  while (next_event < events) top_inputs.push_back("e" + std::to_string(next_event++));
  std::shuffle(top_inputs.begin(), top_inputs.end(), rng);
  std::deque<std::string> level(top_inputs.begin(), top_inputs.end());
  join_into_or_gates(level, 5, nullptr);
  t.top = new_gate(GateKind::Or, std::vector<std::string>(level.begin(), level.end()));
  // Events breadth-first from the top, each once.
  std::map<std::string, const Gate*> by_id;
  for (const Gate& g : t.gates) by_id[g.id] = &g;
  std::set<std::string> seen{t.top};
  std::deque<std::string> queue{t.top};
  while (!queue.empty()) {
    const std::string id = queue.front();
    queue.pop_front();
    auto g = by_id.find(id);
    if (g == by_id.end()) {
      BasicEvent e;
      e.id = id;
      e.prob = std::uniform_real_distribution<double>(1e-4, 1e-2)(rng);
      t.events.push_back(e);
      continue;
    }
    for (const std::string& in : g->second->inputs)
      if (seen.insert(in).second) queue.push_back(in);
  }
  return t;
}

std::uint64_t set_count(const Tree& tree) {
  NodeBudget budget{std::uint64_t{1} << 24};
  const Bdd bdd = build_bdd(with_structural_event_order(tree), &budget);
  return count_cut_sets(*bdd.manager, minimal_solutions(*bdd.manager, bdd.root));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: gen_large_tree SEED EVENTS [dual]\n";
    return 2;
  }
  const bool dual = argc > 3 && std::string(argv[3]) == "dual";
  const bool unchecked = argc > 3 && std::string(argv[3]) == "unchecked";  // the first tree, limits unchecked
  for (std::uint64_t seed = std::stoull(argv[1]);; ++seed) {
    const kolve::Tree tree = generate(seed, std::stoi(argv[2]));
    if (unchecked) {
      std::cout << kolve::testing::mef_of(tree);
      return 0;
    }
    try {
      const std::uint64_t cuts = set_count(tree), paths = set_count(kolve::dual_tree(tree));
      if (cuts > 100000 || paths > 100000) {
        std::cerr << "seed " << seed << ": " << cuts << " cut sets, " << paths << " path sets, next seed\n";
        continue;
      }
      std::cerr << "seed " << seed << ": " << tree.events.size() << " events, " << tree.gates.size() << " gates, "
                << cuts << " cut sets, " << paths << " path sets\n";
    } catch (const kolve::NodeBudgetExceeded&) {
      continue;
    }
    std::cout << kolve::testing::mef_of(dual ? kolve::dual_tree(tree) : tree);
    return 0;
  }
}
