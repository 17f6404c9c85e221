// Writes a seeded random static tree of one of five families as Open-PSA
// MEF XML, its events listed in a shuffled order (no order in the file is
// to be trusted):
//   deep    long chains of or gates of 2 or 3 inputs, blocks nested in blocks;
//   wide    gates of 6 to 30 inputs, three or four levels;
//   shared  shared events and shared subtrees across the blocks;
//   vote    blocks of k-of-n votes (n from 3 to 12) and small votes below;
//   house   house events of both states on gates of every kind;
//   dag     random acyclic graphs with shared events and gates at every
//           level, and plant: trains sharing support systems (both in
//           gen_dag_plant.hpp).
// Every tree is an or-tree over "blocks" (an and, or a vote, of or-branches)
// and the events the blocks leave over: a random tree of and gates over or
// gates has more cut or path sets than any analysis may list, so the shape
// keeps the products small and the seeds do the rest.
//
// The rule for the 100000-set limit, fixed before any tree was measured: for
// seed S, the candidates S * 1000, S * 1000 + 1, ... are drawn in turn and
// the first whose minimal cut sets and minimal path sets (the dual's cut
// sets) both number at most 100000 is written, a candidate whose fixed-order
// diagram passes 2^24 nodes counting as past the limit (for dag and plant
// one past 2^22 nodes or 2^25 steps, the analysis's default work budget). The
// candidate used and its counts go to stderr.
//   gen_family_tree FAMILY SEED EVENTS [dual]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <set>
#include <string>

#include "kolve/build.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "kolve/variable_order.hpp"
#include "gen_dag_plant.hpp"
#include "mef_writer.hpp"

namespace {

using namespace kolve;

struct Family {
  int fan_min, fan_max;        // or gates of the branches and of the top
  bool chains;                 // or gates join the newest nodes first (deep) instead of the oldest
  int blocks_min, blocks_max;  // blocks under the top
  int branches_min, branches_max;
  int branch_events;   // about this many items per branch (at most)
  double vote_blocks;  // share of blocks that are k-of-n votes
  int vote_n_max;
  double share_event, share_gate;  // chance that an item is a shared event / a shared or-branch
  double small_and, small_vote;    // chance that an item is an and of two events / a 2-of-3 vote
  double nested_block;             // chance that an item is a block of its own (depth at most 4)
  double house;                    // chance that a gate gets a house-event input
};

Family family_of(const std::string& name) {
  //             fan   chains blocks branch items vote  n   shareE shareG and   vote  nest  house
  if (name == "deep") return {2, 3, true, 4, 8, 2, 2, 24, 0.2, 5, 0.03, 0.01, 0.02, 0.0, 0.04, 0.0};
  if (name == "wide") return {6, 30, false, 6, 12, 2, 3, 18, 0.2, 6, 0.03, 0.01, 0.02, 0.0, 0.0, 0.0};
  if (name == "shared") return {2, 5, false, 6, 12, 2, 2, 28, 0.2, 4, 0.15, 0.08, 0.02, 0.0, 0.0, 0.0};
  if (name == "vote") return {2, 6, false, 3, 8, 3, 12, 3, 1.0, 12, 0.04, 0.0, 0.0, 0.04, 0.0, 0.0};
  if (name == "house") return {2, 5, false, 6, 12, 2, 3, 24, 0.3, 6, 0.04, 0.02, 0.02, 0.01, 0.0, 0.08};
  throw std::invalid_argument("unknown family " + name + " (deep, wide, shared, vote, house, dag, plant)");
}

// A node with the numbers of its minimal cut and path sets as if no event
// were shared (or: sum of cuts, product of paths; and: the other way round),
// which is what the shape is steered by; sharing only lowers them.
struct Node {
  std::string id;
  double cuts = 1, paths = 1;
};

double choose(int n, int k) {
  double c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}

constexpr double kTreeSets = 40000;  // steering bound of the whole tree (the limit is 100000)
constexpr double kBranchPaths = 16;  // of one branch

class Generator {
 public:
  Generator(const Family& f, std::uint64_t seed, int events)
      : f_(f), rng_(seed ^ (static_cast<std::uint64_t>(events) * 0x9E3779B97F4A7C15ULL)), events_(events) {}

  Tree make() {
    const int blocks = uniform(f_.blocks_min, f_.blocks_max);
    std::vector<Node> top_items;
    double cuts = 0, paths = 1;
    for (int b = 0; b < blocks && fresh_ < events_; ++b) {
      const std::size_t gates = t_.gates.size(), events = t_.events.size(), houses = t_.houses.size(),
                        branches = made_branches_.size();
      const int fresh = fresh_;
      Node n = block(0, kTreeSets / blocks, kTreeSets / paths);
      if (cuts + n.cuts > kTreeSets || paths * n.paths > kTreeSets) {  // taken back; no more blocks
        t_.gates.resize(gates);
        t_.events.resize(events);
        t_.houses.resize(houses);
        made_events_.resize(events);
        made_branches_.resize(branches);
        fresh_ = fresh;
        break;
      }
      cuts += n.cuts;
      paths *= n.paths;
      top_items.push_back(std::move(n));
    }
    while (fresh_ < events_) top_items.push_back(fresh_event());
    std::shuffle(top_items.begin(), top_items.end(), rng_);
    // Chains of at most 1200 items each, so that a deep tree stays within
    // the engine's 2000 levels; the chains joined as a balanced or-tree.
    std::deque<Node> chains;
    for (std::size_t i = 0; i < top_items.size(); i += 1200) {
      const auto end = top_items.begin() + static_cast<std::ptrdiff_t>(std::min(top_items.size(), i + 1200));
      chains.push_back(join_or(std::deque<Node>(top_items.begin() + static_cast<std::ptrdiff_t>(i), end), f_.chains));
    }
    t_.top = join_or(std::move(chains), false).id;
    std::shuffle(t_.events.begin(), t_.events.end(), rng_);
    return std::move(t_);
  }

 private:
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  Node gate(GateKind kind, std::vector<Node> inputs, std::uint32_t k = 0) {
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
      for (const Node& i : inputs) c += i.cuts / n, p += i.paths / n;
      out.cuts = choose(n, static_cast<int>(k)) * std::pow(c, k);
      out.paths = choose(n, n - static_cast<int>(k) + 1) * std::pow(p, n - static_cast<int>(k) + 1);
    }
    std::vector<std::string> ids;
    for (Node& i : inputs) ids.push_back(std::move(i.id));
    if (f_.house > 0 && chance(f_.house)) {
      // Mostly a house that leaves the gate as it is; now and then, inside
      // a block, one that decides it (a true input of an or, a false one of
      // an and), never in the top's or-tree, which it would make constant.
      const bool neutral = in_block_ == 0 || chance(0.8);
      const bool state = kind == GateKind::Or ? !neutral : neutral;
      const std::string h = "H" + std::to_string(t_.houses.size());
      t_.houses.push_back(HouseEvent{h, state});
      ids.push_back(h);
      if (kind == GateKind::Vote) k = std::min<std::uint32_t>(k + (state ? 1 : 0), ids.size());
    }
    t_.gates.push_back(Gate{"G" + std::to_string(t_.gates.size()), GateType::of(kind, k), std::move(ids)});
    out.id = t_.gates.back().id;
    return out;
  }

  Node fresh_event() {
    BasicEvent e;
    e.id = "e" + std::to_string(fresh_++);
    e.prob = std::uniform_real_distribution<double>(1e-4, 1e-2)(rng_);
    t_.events.push_back(e);
    made_events_.push_back(e.id);
    return Node{e.id};
  }

  // Or gates of fan_min..fan_max distinct inputs until one node is left.
  Node join_or(std::deque<Node> level) { return join_or(std::move(level), f_.chains); }
  Node join_or(std::deque<Node> level, bool chains) {
    if (level.empty()) return fresh_event();
    while (level.size() > 1) {
      std::vector<Node> inputs;
      const int n = uniform(f_.fan_min, f_.fan_max);
      while (!level.empty() && static_cast<int>(inputs.size()) < n) {
        Node next = chains ? level.back() : level.front();
        if (chains) level.pop_back();
        else level.pop_front();
        const bool twice = std::any_of(inputs.begin(), inputs.end(), [&](const Node& i) { return i.id == next.id; });
        if (!twice) inputs.push_back(std::move(next));
      }
      level.push_back(inputs.size() == 1 ? inputs[0] : gate(GateKind::Or, inputs));
    }
    return level.front();
  }

  // One input of a branch; items that multiply the branch's path sets only
  // while `paths_left` allows.
  Node item(int depth, double cuts_left, double paths_left) {
    if (fresh_ >= events_) return Node{made_events_[uniform(0, static_cast<int>(made_events_.size()) - 1)]};
    if (!made_events_.empty() && chance(f_.share_event))
      return Node{made_events_[uniform(0, static_cast<int>(made_events_.size()) - 1)]};
    if (!made_branches_.empty() && chance(f_.share_gate)) {
      const Node& b = made_branches_[uniform(0, static_cast<int>(made_branches_.size()) - 1)];
      if (b.cuts <= cuts_left && b.paths <= paths_left) return b;
    }
    if (paths_left >= 2 && chance(f_.small_and)) return gate(GateKind::And, {fresh_event(), fresh_event()});
    if (paths_left >= 3 && chance(f_.small_vote))
      return gate(GateKind::Vote, {fresh_event(), fresh_event(), fresh_event()}, 2);
    if (depth < 4 && paths_left >= 4 && cuts_left >= 8 && chance(f_.nested_block))
      return block(depth + 1, cuts_left / 2, paths_left);
    return fresh_event();
  }

  Node branch(int depth, int items, double cuts_left) {
    std::deque<Node> level;
    double paths = 1, cuts = 0;
    for (int i = 0; i < items; ++i) {
      Node n = item(depth, std::max(1.0, cuts_left - cuts), kBranchPaths / paths);
      paths *= n.paths;
      cuts += n.cuts;
      level.push_back(std::move(n));
    }
    Node root = join_or(level);
    made_branches_.push_back(root);
    return root;
  }

  // An and, or a k-of-n vote, of or-branches, sized so that its cut sets
  // stay about within `cuts_budget`; a vote's k is drawn until its path
  // sets stay within `paths_budget` too (else the vote becomes an and).
  Node block(int depth, double cuts_budget, double paths_budget) {
    ++in_block_;
    Node made = block_inside(depth, cuts_budget, paths_budget);
    --in_block_;
    return made;
  }

  Node block_inside(int depth, double cuts_budget, double paths_budget) {
    bool vote = chance(f_.vote_blocks);
    int n = vote ? uniform(3, f_.vote_n_max) : uniform(f_.branches_min, f_.branches_max);
    int k = n;
    if (vote) {
      vote = false;
      for (int attempt = 0; attempt < 8 && !vote; ++attempt) {
        k = uniform(2, n - 1);
        vote = choose(n, k) <= cuts_budget && choose(n, n - k + 1) <= paths_budget;
      }
      if (!vote) {
        n = std::min(n, 3);
        k = n;
      }
    }
    const double per_branch_cuts = vote ? cuts_budget / choose(n, k) : cuts_budget;
    const int size = std::clamp(static_cast<int>(std::pow(std::max(1.0, per_branch_cuts), 1.0 / k)), 1,
                                std::max(1, f_.branch_events >> depth));
    std::vector<Node> inputs;
    for (int b = 0; b < n; ++b) {
      Node br = branch(depth, uniform(std::max(1, size / 2), size), size);
      const bool twice = std::any_of(inputs.begin(), inputs.end(), [&](const Node& i) { return i.id == br.id; });
      if (!twice) inputs.push_back(std::move(br));
    }
    std::shuffle(inputs.begin(), inputs.end(), rng_);
    if (inputs.size() == 1) return inputs[0];
    const auto m = static_cast<int>(inputs.size());
    if (vote && m >= 3) return gate(GateKind::Vote, inputs, static_cast<std::uint32_t>(std::min(k, m - 1)));
    return gate(GateKind::And, inputs);
  }

  Family f_;
  std::mt19937_64 rng_;
  int events_;
  int fresh_ = 0;
  int in_block_ = 0;
  Tree t_;
  std::vector<std::string> made_events_;
  std::vector<Node> made_branches_;
};

// For the dag and plant families a candidate past the analysis's default
// work budget (2^25 diagram steps) counts as past the limit too (the engine
// would refuse it with the budget's text), and so does one past 2^22 nodes.
std::uint64_t set_count(const Tree& tree, bool step_bound) {
  NodeBudget budget{std::uint64_t{1} << (step_bound ? 22 : 24)};
  if (step_bound) budget.step_limit = std::uint64_t{1} << 25;
  const Bdd bdd = build_bdd(with_structural_event_order(tree), &budget);
  return count_cut_sets(*bdd.manager, minimal_solutions(*bdd.manager, bdd.root));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: gen_family_tree FAMILY SEED EVENTS [dual]\n";
    return 2;
  }
  try {
    const std::string name = argv[1];
    const bool graph_family = name == "dag" || name == "plant";
    const Family family = graph_family ? Family{} : family_of(name);
    const std::uint64_t seed = std::stoull(argv[2]);
    const int events = std::stoi(argv[3]);
    const bool dual = argc > 4 && std::string(argv[4]) == "dual";
    // FIRST_CANDIDATE: start the search there (the candidate an earlier run
    // used, to write its dual without searching again).
    const char* first = std::getenv("FIRST_CANDIDATE");
    const std::uint64_t from = first != nullptr ? std::stoull(first) : seed * 1000;
    for (std::uint64_t candidate = from; candidate < seed * 1000 + 1000; ++candidate) {
      const Tree tree = name == "dag"     ? bench::DagPlantGenerator(candidate, events).dag()
                        : name == "plant" ? bench::DagPlantGenerator(candidate, events).plant()
                                          : Generator(family, candidate, events).make();
      std::uint64_t cuts = 0, paths = 0;
      try {
        cuts = set_count(tree, graph_family);
        paths = cuts > 100000 ? 0 : set_count(dual_tree(tree), graph_family);
      } catch (const WorkBudgetExceeded&) {
        std::cerr << "candidate " << candidate << ": past the work budget, next\n";
        continue;
      } catch (const NodeBudgetExceeded&) {
        std::cerr << "candidate " << candidate << ": past the node budget, next\n";
        continue;
      }
      if (cuts > 100000 || paths > 100000) {
        std::cerr << "candidate " << candidate << ": " << cuts << " cut sets, " << paths << " path sets, next\n";
        continue;
      }
      std::cerr << "candidate " << candidate << ": " << tree.events.size() << " events, " << tree.gates.size()
                << " gates, " << tree.houses.size() << " houses, " << cuts << " cut sets, " << paths << " path sets\n";
      std::cout << testing::mef_of(dual ? dual_tree(tree) : tree);
      return 0;
    }
    std::cerr << "no candidate within the limits\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
