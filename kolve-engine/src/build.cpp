// build_bdd: gates folded with apply in input order, vote gates by the
// at-least recursion, house events as constants.
#include "kolve/build.hpp"

#include "kolve/engine_error.hpp"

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

BddBuilder::BddBuilder(const Tree& tree, BddManager& manager) : tree_(tree), manager_(manager) {
  for (std::size_t i = 0; i < tree.events.size(); ++i) {
    event_index_[tree.events[i].id] = static_cast<std::uint32_t>(i);
  }
  for (const Gate& g : tree.gates) gates_.try_emplace(g.id, &g);
  for (const HouseEvent& h : tree.houses) houses_.try_emplace(h.id, h.state);
}

NodeId BddBuilder::build(std::string_view id) {
  if (auto it = memo_.find(id); it != memo_.end()) return it->second;
  NodeId result;
  if (auto g = gates_.find(id); g != gates_.end()) {
    result = build_gate(*g->second);
  } else if (auto h = houses_.find(id); h != houses_.end()) {
    result = h->second ? kTrue : kFalse;
  } else if (auto e = event_index_.find(id); e != event_index_.end()) {
    result = manager_.mk(e->second, kFalse, kTrue);
  } else {
    throw InternalError("BDD 构造遇到未知节点：" + std::string(id));
  }
  memo_.emplace(id, result);
  return result;
}

NodeId BddBuilder::build_gate(const Gate& gate) {
  switch (gate.gate.kind) {
    case GateKind::Pand: throw InternalError("PAND 门由 markov 求解，不进静态 BDD");
    case GateKind::Spare: throw InternalError("SPARE 门由 markov 求解，不进静态 BDD");
    case GateKind::Seq:
    case GateKind::Fdep: throw InternalError("SEQ/FDEP 由 markov 求解，不进静态 BDD");
    default: break;
  }
  std::vector<NodeId> c;
  c.reserve(gate.inputs.size());
  for (const std::string& input : gate.inputs) c.push_back(build(input));
  switch (gate.gate.kind) {
    case GateKind::And:
    case GateKind::Inhibit: {
      NodeId acc = kTrue;
      for (NodeId x : c) acc = manager_.apply(BddOp::And, acc, x);
      return acc;
    }
    case GateKind::Or: {
      NodeId acc = kFalse;
      for (NodeId x : c) acc = manager_.apply(BddOp::Or, acc, x);
      return acc;
    }
    case GateKind::Vote: return AtLeast(manager_, c)(0, gate.gate.k);
    default: break;
  }
  throw InternalError("BDD 构造遇到未知门类型");
}

Bdd build_bdd(const Tree& tree, NodeBudget* budget) {
  Bdd bdd;
  bdd.manager = std::make_unique<BddManager>(budget);
  bdd.var_names.reserve(tree.events.size());
  for (const BasicEvent& e : tree.events) bdd.var_names.push_back(e.id);
  BddBuilder builder(tree, *bdd.manager);
  bdd.root = builder.build(tree.top);
  return bdd;
}

}  // namespace kolve
