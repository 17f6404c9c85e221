// Two generated families unlike the or-trees over blocks of gen_family_tree's
// first five:
//   dag    random directed acyclic graphs: D levels (4 to 9) from the events
//          up to the top, gates of 2 to 8 inputs of which a share s (10 % to
//          40 %, drawn per tree) are shared nodes of any lower level, events
//          and gates alike; and, or and now and then a vote, the kind steered
//          by the (sharing-free) numbers of cut and path sets so that the
//          top stays near the 100000-set limit;
//   plant  trees built like plant models: P support divisions (power with
//          one shared off-site supply, cooling water needing power, control
//          needing dc power), F front-line systems of T trains each (an and
//          or a vote of trains), every train an or of its own components and
//          the support subtrees of its division, so each support subtree
//          is used by many trains; common-cause and single events under the
//          top fill up the events.
// Both list their events in a shuffled order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kolve/model.hpp"

namespace kolve::bench {

class DagPlantGenerator {
 public:
  DagPlantGenerator(std::uint64_t seed, int events)
      : rng_(seed ^ (static_cast<std::uint64_t>(events) * 0x9E3779B97F4A7C15ULL)), events_(events) {}

  Tree dag() {
    const int depth = uniform(4, 9);
    share_ = std::uniform_real_distribution<double>(0.10, 0.40)(rng_);
    // New gates per gate so that about EVENTS / 4 gates sit at the bottom.
    branching_ = std::max(1.2, std::pow(events_ / 4.0, 1.0 / (depth - 1)));
    made_.assign(static_cast<std::size_t>(depth) + 1, {});
    Node top = dag_node(depth);
    if (static_cast<int>(t_.events.size()) < events_) {
      std::vector<Node> rest{top};
      while (static_cast<int>(t_.events.size()) < events_) rest.push_back(fresh_event());
      top = gate(GateKind::Or, std::move(rest));
    }
    t_.top = top.id;
    std::shuffle(t_.events.begin(), t_.events.end(), rng_);
    return std::move(t_);
  }

  Tree plant() {
    const int divisions = uniform(2, 4);
    const Node offsite = gate(GateKind::Or, events(uniform(3, 6)));
    std::vector<Node> power, cooling, control;
    for (int d = 0; d < divisions; ++d) {
      std::vector<Node> dg = events(uniform(4, 10));
      const Node diesel = gate(GateKind::Or, std::move(dg));
      const Node dc = gate(GateKind::Or, events(uniform(2, 4)));
      std::vector<Node> bus = events(uniform(2, 4));
      bus.push_back(gate(GateKind::And, {offsite, diesel}));
      bus.push_back(dc);
      power.push_back(gate(GateKind::Or, std::move(bus)));
      std::vector<Node> cw = events(uniform(3, 6));
      cw.push_back(power.back());
      cooling.push_back(gate(GateKind::Or, std::move(cw)));
      std::vector<Node> ic = events(uniform(2, 4));
      ic.push_back(dc);
      control.push_back(gate(GateKind::Or, std::move(ic)));
    }
    const int systems = uniform(3, 5);
    const int support_events = static_cast<int>(t_.events.size());
    // Up to 70 % of the events go to the trains' own components (at most
    // about 60 a system, which keeps the cut sets of and gates and votes
    // of trains near the limit), the rest under the top.
    const double own_per_system = std::min(60.0, 0.7 * std::max(0, events_ - support_events) / systems);
    std::vector<Node> top;
    for (int s = 0; s < systems; ++s) {
      const int trains = uniform(2, 4);
      const int first = uniform(0, divisions - 1);
      const int own = std::max(2, static_cast<int>(own_per_system / trains));
      std::vector<Node> train_nodes;
      for (int t = 0; t < trains; ++t) {
        const auto d = static_cast<std::size_t>((first + t) % divisions);
        std::vector<Node> items;
        for (int c = 0; c < own;) {
          if (chance(0.12) && c + 2 <= own) {  // a pair of valves in parallel
            items.push_back(gate(GateKind::And, events(2)));
            c += 2;
          } else if (chance(0.08) && c + 4 <= own) {  // a component's own parts
            items.push_back(gate(GateKind::Or, events(4)));
            c += 4;
          } else {
            items.push_back(fresh_event());
            ++c;
          }
        }
        items.push_back(power[d]);
        if (chance(0.6)) items.push_back(cooling[d]);
        if (chance(0.5)) items.push_back(control[d]);
        std::shuffle(items.begin(), items.end(), rng_);
        train_nodes.push_back(gate(GateKind::Or, std::move(items)));
      }
      if (trains >= 3 && chance(0.6)) {
        top.push_back(gate(GateKind::Vote, std::move(train_nodes), static_cast<std::uint32_t>(uniform(2, trains - 1))));
      } else {
        top.push_back(gate(GateKind::And, std::move(train_nodes)));
      }
    }
    while (static_cast<int>(t_.events.size()) < events_) top.push_back(fresh_event());
    std::shuffle(top.begin(), top.end(), rng_);
    t_.top = gate(GateKind::Or, std::move(top)).id;
    std::shuffle(t_.events.begin(), t_.events.end(), rng_);
    return std::move(t_);
  }

 private:
  // A node with the numbers of its minimal cut and path sets as if nothing
  // were shared (sharing only lowers them).
  struct Node {
    std::string id;
    double cuts = 1, paths = 1;
  };
  static constexpr double kGateSets = 300;

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  double normal(double sd) { return std::normal_distribution<double>(0, sd)(rng_); }

  static double choose(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
  }
  static Node estimate(GateKind kind, const std::vector<Node>& inputs, std::uint32_t k) {
    Node out;
    const auto n = static_cast<int>(inputs.size());
    if (kind == GateKind::Or) {
      out.cuts = 0;
      for (const Node& i : inputs) out.cuts += i.cuts, out.paths *= i.paths;
    } else if (kind == GateKind::And) {
      out.paths = 0;
      for (const Node& i : inputs) out.cuts *= i.cuts, out.paths += i.paths;
    } else {
      double c = 0, p = 0;
      for (const Node& i : inputs) c = std::max(c, i.cuts), p = std::max(p, i.paths);
      out.cuts = choose(n, static_cast<int>(k)) * std::pow(c, k);
      out.paths = choose(n, n - static_cast<int>(k) + 1) * std::pow(p, n - static_cast<int>(k) + 1);
    }
    return out;
  }

  // A gate of the given level (an event at level 0): 2 to 8 inputs, each
  // shared with chance `share_` (a node made before at a lower level, event
  // or gate), else a new gate of the level below (about `branching_` of
  // them) or a new event; past the events wanted, new events become shared
  // ones.
  Node dag_node(int level) {
    if (level == 0 || static_cast<int>(t_.events.size()) >= events_) return dag_leaf();
    // New gates below: `branching_` on average, rounded at random, at least
    // one, so that every gate reaches the bottom level.
    int below = 0;
    if (level > 1) {
      below = static_cast<int>(branching_);
      if (chance(branching_ - below)) ++below;
      below = std::max(1, std::min(below, 7));
    }
    const int n = std::max(uniform(2, 8), below + 1);
    std::vector<Node> inputs;
    for (int i = 0; i < below; ++i) inputs.push_back(dag_node(level - 1));
    for (int tries = 0; static_cast<int>(inputs.size()) < n && tries < 4 * n; ++tries) {
      Node next;
      if (chance(share_)) {
        const int from = uniform(0, level - 1);
        const auto& pool = made_[static_cast<std::size_t>(from)];
        if (pool.empty()) continue;
        next = pool[static_cast<std::size_t>(uniform(0, static_cast<int>(pool.size()) - 1))];
      } else {
        next = dag_leaf();
      }
      if (std::none_of(inputs.begin(), inputs.end(), [&](const Node& x) { return x.id == next.id; }))
        inputs.push_back(std::move(next));
    }
    if (inputs.size() < 2) inputs.push_back(fresh_event());
    std::shuffle(inputs.begin(), inputs.end(), rng_);
    Node made = steered_gate(std::move(inputs));
    made_[static_cast<std::size_t>(level)].push_back(made);
    return made;
  }
  Node dag_leaf() {
    if (static_cast<int>(t_.events.size()) < events_) {
      Node e = fresh_event();
      made_[0].push_back(e);
      return e;
    }
    return made_[0][static_cast<std::size_t>(uniform(0, static_cast<int>(made_[0].size()) - 1))];
  }

  // A drawn kind unless it passes the steering bound where another stays
  // within it; past the bound on every kind, the smallest.
  Node steered_gate(std::vector<Node> inputs) {
    const auto n = static_cast<std::uint32_t>(inputs.size());
    struct Option {
      GateKind kind;
      std::uint32_t k;
      double size;
    };
    std::vector<Option> options;
    for (GateKind kind : {GateKind::And, GateKind::Or}) {
      const Node e = estimate(kind, inputs, 0);
      options.push_back({kind, 0, std::max(e.cuts, e.paths)});
    }
    if (n >= 3) {
      const auto k = static_cast<std::uint32_t>(uniform(2, static_cast<int>(n) - 1));
      const Node e = estimate(GateKind::Vote, inputs, k);
      options.push_back({GateKind::Vote, k, std::max(e.cuts, e.paths)});
    }
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    std::size_t pick = r < 0.45 ? 0 : (r < 0.9 || options.size() < 3 ? 1 : 2);
    if (options[pick].size > kGateSets) {
      for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].size < options[pick].size) pick = i;
    }
    return gate(options[pick].kind, std::move(inputs), options[pick].k);
  }

  Node gate(GateKind kind, std::vector<Node> inputs, std::uint32_t k = 0) {
    Node out = estimate(kind, inputs, k);
    std::vector<std::string> ids;
    for (Node& i : inputs) ids.push_back(std::move(i.id));
    t_.gates.push_back(Gate{"G" + std::to_string(t_.gates.size()), GateType::of(kind, k), std::move(ids)});
    out.id = t_.gates.back().id;
    return out;
  }

  Node fresh_event() {
    BasicEvent e;
    e.id = "e" + std::to_string(t_.events.size());
    e.prob = std::uniform_real_distribution<double>(1e-4, 1e-2)(rng_);
    t_.events.push_back(e);
    return Node{e.id};
  }
  std::vector<Node> events(int n) {
    std::vector<Node> out;
    for (int i = 0; i < n; ++i) out.push_back(fresh_event());
    return out;
  }

  std::mt19937_64 rng_;
  int events_;
  Tree t_;
  double share_ = 0, branching_ = 1;
  std::vector<std::vector<Node>> made_;  // of the dag: nodes by level
};

}  // namespace kolve::bench
