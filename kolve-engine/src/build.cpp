// build_bdd: and/or gates folded with apply from their deepest input up,
// vote gates by the at-least recursion, house events as constants.
#include "kolve/build.hpp"

#include <algorithm>
#include <unordered_map>

#include "kolve/engine_error.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {
namespace {

// At least k of c[i..n) true, memoised on (i, k) for one gate.
class AtLeast {
 public:
  AtLeast(BddManager& manager, const std::vector<NodeId>& c) : manager_(manager), c_(c) {}

  NodeId operator()(std::size_t i, std::uint64_t k) {
    if (k == 0) return kTrue;
    if (c_.size() - i < k) return kFalse;
    const std::uint64_t key = (std::uint64_t{i} << 32) | k;
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    const NodeId t = (*this)(i + 1, k - 1);
    const NodeId a = manager_.apply(BddOp::And, c_[i], t);
    const NodeId e = (*this)(i + 1, k);
    const NodeId result = manager_.apply(BddOp::Or, a, e);
    memo_.emplace(key, result);
    return result;
  }

 private:
  BddManager& manager_;
  const std::vector<NodeId>& c_;
  std::unordered_map<std::uint64_t, NodeId> memo_;
};

}  // namespace

BddBuilder::BddBuilder(const CompiledTree& graph, BddManager& manager, const ProbabilityVector* q,
                       BuildCollection collection, const FoldedGroups* groups)
    : graph_(graph),
      manager_(manager),
      memo_(graph_.size(), kUnbuilt),
      groups_(groups),
      q_(q),
      collection_(collection) {
  if (groups_ != nullptr && groups_->first.size() != std::size_t{graph_.gates} + 1)
    throw InternalError("BDD 构造：折叠分组与图不符");
  if (q_ != nullptr) {
    if (q_->size() < graph_.events) throw InternalError("BDD 构造：事件概率表不全");
    gate_probability_.assign(graph_.gates, kUnread);
  }
  if (collection_.on) {
    unbuilt_readers_.assign(graph_.size(), 0);
    for (std::uint32_t j = 0; j < graph_.gates; ++j) {
      if (graph_.kind[j] == GateKind::Fdep) continue;  // never built
      for (std::uint32_t i = graph_.first_input[j]; i < graph_.first_input[j + 1]; ++i)
        if (graph_.inputs[i] < graph_.size()) ++unbuilt_readers_[graph_.inputs[i]];
    }
    collect_at_ = collection_.first_at;
  }
}

NodeId BddBuilder::build_node(GraphNode node) {
  finish_groups(0);
  return built_node(node);
}

void BddBuilder::ensure_built(GraphNode node) {
  finish_groups(0);
  build_if_unbuilt(node);
}

NodeId BddBuilder::built_node(GraphNode node) {
  if (node == kGraphTrue) return kTrue;
  if (node == kGraphFalse) return kFalse;
  build_if_unbuilt(node);
  if (memo_[node] == kCollected) throw InternalError("BDD 构造：已回收的节点又被读取");
  return memo_[node];
}

void BddBuilder::build_if_unbuilt(GraphNode node) {
  if (node == kGraphTrue || node == kGraphFalse || memo_[node] != kUnbuilt) return;
  if (!graph_.is_gate(node)) {
    memo_[node] = manager_.mk(node, kFalse, kTrue);
    return;
  }
  const std::uint32_t gate = graph_.gate_of(node);
  memo_[node] = build_gate(gate);
  gate_built(gate);
  if (groups_ != nullptr && q_ != nullptr && groups_->first[gate] != groups_->first[gate + 1]) {
    const std::size_t depth = pending_groups_.size();
    pending_groups_.push_back(gate);
    finish_groups(depth);
  }
}

void BddBuilder::finish_groups(std::size_t depth) {
  while (pending_groups_.size() > depth) {
    const std::uint32_t gate = pending_groups_.back();
    std::uint32_t member = kNoGroup;
    for (std::uint32_t i = groups_->first[gate]; i < groups_->first[gate + 1] && member == kNoGroup; ++i)
      if (memo_[graph_.events + groups_->members[i]] == kUnbuilt) member = groups_->members[i];
    if (member == kNoGroup) {
      pending_groups_.pop_back();
      continue;
    }
    build_member(member);
  }
}

namespace {

// The budget's step limit lowered to `allowance` steps from here for one
// attempt, and put back as it was whatever the attempt's end.
class StepAllowance {
 public:
  StepAllowance(NodeBudget& budget, std::uint64_t allowance) : budget_(budget), whole_(budget.step_limit) {
    budget_.step_limit = whole_ - budget_.steps > allowance ? budget_.steps + allowance : whole_;
  }
  StepAllowance(const StepAllowance&) = delete;
  StepAllowance& operator=(const StepAllowance&) = delete;
  ~StepAllowance() { budget_.step_limit = whole_; }
  // Whether the steps went past the limit as it stood before the attempt
  // (the budget's own failure, not the attempt's).
  bool whole_passed() const { return budget_.steps > whole_; }

 private:
  NodeBudget& budget_;
  const std::uint64_t whole_;
};

}  // namespace

void BddBuilder::build_member(std::uint32_t member) {
  NodeBudget* budget = manager_.budget();
  if (budget == nullptr) {
    memo_[graph_.events + member] = build_gate(member);
    gate_built(member);
    return;
  }
  for (std::uint64_t allowance = std::max<std::uint64_t>(member_first_allowance_, 1);;
       allowance = allowance > (~std::uint64_t{0} >> 2) ? allowance : allowance * 2) {
    std::optional<NodeId> built;
    {
      const StepAllowance limit(*budget, allowance);
      try {
        built = build_gate(member);
      } catch (const WorkBudgetExceeded&) {
        if (limit.whole_passed()) throw;
      }
    }
    if (built) {
      memo_[graph_.events + member] = *built;
      gate_built(member);
      return;
    }
    if (const std::optional<double> p = own_order_probability(member, allowance / 4)) {
      memo_[graph_.events + member] = kCollected;  // never in this store
      gate_probability_[member] = *p;
      gate_built(member, false);
      ++members_in_own_order_;
      return;
    }
  }
}

std::optional<double> BddBuilder::own_order_probability(std::uint32_t member, std::uint64_t allowance) {
  NodeBudget* budget = manager_.budget();
  CompiledTree sub = graph_;
  sub.top = graph_.events + member;
  const std::vector<std::uint32_t> order = structural_event_order(sub);
  const CompiledTree own = with_event_order(sub, order);
  ProbabilityVector q(own.events);
  for (std::uint32_t j = 0; j < own.events; ++j) q[j] = (*q_)[order[j]];
  // The attempt's manager is dropped whatever its end, its nodes' budget
  // given back.
  struct GiveBack {
    NodeBudget& budget;
    const std::uint64_t used;
    ~GiveBack() { budget.used = used; }
  } const give_back{*budget, budget->used};
  const StepAllowance limit(*budget, allowance);
  try {
    BddManager manager(budget);
    BddBuilder builder(own, manager, &q, BuildCollection{true});
    builder.build_top();
    return builder.gate_probability(member);
  } catch (const WorkBudgetExceeded&) {
    if (limit.whole_passed()) throw;
  }
  return std::nullopt;
}

double BddBuilder::gate_probability(std::uint32_t gate) {
  if (q_ == nullptr || gate >= graph_.gates || memo_[graph_.events + gate] == kUnbuilt)
    throw InternalError("BDD 构造：门的概率未读");
  if (gate_probability_[gate] == kUnread) read_gates(false);
  return gate_probability_[gate];
}

void BddBuilder::release_readings() {
  std::vector<std::uint32_t>().swap(unbuilt_readers_);
  std::vector<std::uint32_t>().swap(unread_);
  collection_.on = false;
}

void BddBuilder::read_gates(bool keep_cache) {
  if (q_ == nullptr || unread_.empty()) return;
  // Every node of the store in id order (children first), one double each,
  // with the unique table given back first (and the operation cache too
  // where no build follows at once).
  if (keep_cache) {
    manager_.release_unique_table();
  } else {
    manager_.release_tables();
  }
  const ProbabilityVector& q = *q_;
  const std::size_t size = manager_.size();
  FlatTable<double> values(size);
  values[kFalse] = 0.0;
  values[kTrue] = 1.0;
  for (std::size_t id = 2; id < size; ++id) {
    const BddNode& n = manager_.node(static_cast<NodeId>(id));
    const double p = q[n.var];
    values[id] = values[n.hi] * p + values[n.lo] * (1.0 - p);
  }
  for (std::uint32_t gate : unread_) {
    const NodeId root = memo_[graph_.events + gate];
    if (root >= size) throw InternalError("BDD 构造：门的图在读数前被回收");
    gate_probability_[gate] = values[root];
  }
  unread_.clear();
}

void BddBuilder::gate_built(std::uint32_t gate, bool read) {
  if (q_ != nullptr && read) unread_.push_back(gate);
  if (!collection_.on) return;
  for (std::uint32_t i = graph_.first_input[gate]; i < graph_.first_input[gate + 1]; ++i)
    if (graph_.inputs[i] < graph_.size()) --unbuilt_readers_[graph_.inputs[i]];
  if (manager_.size() >= collect_at_) collect();
}

void BddBuilder::collect() {
  // The diagrams still to be read: the top's and every built node that an
  // unbuilt gate has as input (the inputs of the gates in flight among
  // them).
  std::vector<NodeId> roots;
  for (GraphNode n = 0; n < memo_.size(); ++n) {
    const NodeId built = memo_[n];
    if (built == kUnbuilt || built == kCollected) continue;
    if (n == graph_.top || unbuilt_readers_[n] > 0) roots.push_back(built);
  }
  const std::size_t before = manager_.size();
  std::size_t kept_count = 0;
  std::vector<std::uint8_t> kept = manager_.reachable_marks(roots, &kept_count);
  collect_at_ = collection_.every_gate ? collection_.first_at : std::max(collection_.first_at, 2 * before);
  // Where most of the store is still needed, a collection would cost more
  // memory (the readings, the new ids) than it gives back.
  if (kept_count * 4 > before * 3 && !collection_.every_gate) return;
  read_gates(true);  // before their diagrams go
  const FlatTable<NodeId> image = manager_.compact(kept);
  std::vector<std::uint8_t>().swap(kept);
  for (NodeId& built : memo_) {
    if (built == kUnbuilt || built == kCollected) continue;
    built = image[built] == BddManager::kDropped ? kCollected : image[built];
  }
  ++collections_;
  if (!collection_.every_gate) collect_at_ = std::max(collection_.first_at, 2 * manager_.size());
}

NodeId BddBuilder::build_gate(std::uint32_t index) {
  const GateKind kind = graph_.kind[index];
  switch (kind) {
    case GateKind::Pand: throw InternalError("PAND 门由 markov 求解，不进静态 BDD");
    case GateKind::Spare: throw InternalError("SPARE 门由 markov 求解，不进静态 BDD");
    case GateKind::Seq:
    case GateKind::Fdep: throw InternalError("SEQ/FDEP 由 markov 求解，不进静态 BDD");
    default: break;
  }
  std::vector<NodeId> c;
  c.reserve(graph_.first_input[index + 1] - graph_.first_input[index]);
  // Each input built, then all read from the memo: building a later input
  // may collect the store and move the earlier ones.
  for (std::uint32_t i = graph_.first_input[index]; i < graph_.first_input[index + 1]; ++i)
    build_if_unbuilt(graph_.inputs[i]);
  for (std::uint32_t i = graph_.first_input[index]; i < graph_.first_input[index + 1]; ++i)
    c.push_back(built_node(graph_.inputs[i]));
  // The inputs by their top variable, deepest first (terminals last). The
  // diagram does not depend on the order in which inputs are combined, but
  // the cost does: an input whose variables all lie above the part built so
  // far is joined in time linear in its own size, so a wide gate over events
  // costs one node per input instead of the whole chain per input.
  const auto deeper = [&](NodeId a, NodeId b) {
    const std::uint32_t va = manager_.var(a), vb = manager_.var(b);
    return va != vb ? (va == kTerminalVar ? false : vb == kTerminalVar || va > vb) : a > b;
  };
  switch (kind) {
    case GateKind::And:
    case GateKind::Inhibit:
    case GateKind::Or: {
      const BddOp op = kind == GateKind::Or ? BddOp::Or : BddOp::And;
      const NodeId absorbing = op == BddOp::Or ? kTrue : kFalse;
      if (std::find(c.begin(), c.end(), absorbing) != c.end()) return absorbing;
      std::sort(c.begin(), c.end(), deeper);
      NodeId acc = op == BddOp::Or ? kFalse : kTrue;
      for (NodeId x : c) acc = manager_.apply(op, x, acc);
      return acc;
    }
    case GateKind::Vote: {
      // At least k of the inputs, the input nearest the root first: the
      // recursion builds from the last input up, so each step puts an input
      // above what it built below.
      std::sort(c.begin(), c.end(), [&](NodeId a, NodeId b) { return deeper(b, a); });
      return AtLeast(manager_, c)(0, graph_.k[index]);
    }
    default: break;
  }
  throw InternalError("BDD 构造遇到未知门类型");
}

Bdd build_bdd(const Tree& tree, const CompiledTree& graph, NodeBudget* budget) {
  Bdd bdd;
  bdd.manager = std::make_unique<BddManager>(budget, graph.size());
  bdd.var_names.reserve(tree.events.size());
  for (const BasicEvent& e : tree.events) bdd.var_names.push_back(e.id);
  BddBuilder builder(graph, *bdd.manager);
  bdd.root = builder.build_top();
  return bdd;
}

Bdd build_bdd(const Tree& tree, NodeBudget* budget) { return build_bdd(tree, compile_tree(tree), budget); }

Bdd dual_bdd(const Bdd& bdd, NodeBudget* budget) {
  Bdd dual;
  dual.manager = std::make_unique<BddManager>(budget, bdd.manager->size() / 4);
  dual.var_names = bdd.var_names;
  const BddManager& from = *bdd.manager;
  // Children come before their parents, so one pass in id order suffices.
  std::vector<NodeId> image(from.size(), kFalse);
  image[kFalse] = kTrue;
  image[kTrue] = kFalse;
  for (NodeId id : reachable_nodes(from, {bdd.root})) {
    const BddNode& n = from.node(id);
    image[id] = dual.manager->mk(n.var, image[n.hi], image[n.lo]);
  }
  dual.root = image[bdd.root];
  return dual;
}

}  // namespace kolve
