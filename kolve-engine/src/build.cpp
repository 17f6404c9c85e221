// build_bdd: and/or gates folded with apply from their deepest input up,
// vote gates by the at-least recursion, house events as constants.
#include "kolve/build.hpp"

#include <algorithm>
#include <unordered_map>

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

BddBuilder::BddBuilder(const CompiledTree& graph, BddManager& manager)
    : graph_(graph), manager_(manager), memo_(graph_.size(), kUnbuilt) {}

NodeId BddBuilder::build_node(GraphNode node) {
  if (node == kGraphTrue) return kTrue;
  if (node == kGraphFalse) return kFalse;
  if (memo_[node] != kUnbuilt) return memo_[node];
  const NodeId result = graph_.is_gate(node) ? build_gate(graph_.gate_of(node)) : manager_.mk(node, kFalse, kTrue);
  memo_[node] = result;
  return result;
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
  for (std::uint32_t i = graph_.first_input[index]; i < graph_.first_input[index + 1]; ++i)
    c.push_back(build_node(graph_.inputs[i]));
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
