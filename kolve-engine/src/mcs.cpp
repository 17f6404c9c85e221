// Minimal solutions by subsumption on the BDD, counting and walking the sets.
#include "kolve/mcs.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "kolve/engine_error.hpp"

namespace kolve {

NodeId without(BddManager& m, NodeId f, NodeId g) {
  if (f == g) return kFalse;
  if (f == kFalse) return kFalse;
  if (g == kTrue) return kFalse;
  if (g == kFalse) return f;
  if (f == kTrue) return kTrue;
  const BddNode nf = m.node(f);
  BddNode ng = m.node(g);
  // Sets of g that hold a variable below f's top variable cannot lie inside
  // a set of f: only g's low branch matters. (Building mk(v, ..., 0) here
  // would give a node of the same family; skipping it saves the node.)
  while (ng.var < nf.var) {
    g = ng.lo;
    if (f == g || g == kTrue) return kFalse;
    if (g == kFalse) return f;
    ng = m.node(g);
  }
  NodeId cached;
  if (m.cache_lookup(BddManager::kTagWithout, f, g, cached)) return cached;
  const std::uint32_t v = std::min(nf.var, ng.var);
  const NodeId f0 = nf.var == v ? nf.lo : f, f1 = nf.var == v ? nf.hi : kFalse;
  const NodeId g0 = ng.var == v ? ng.lo : g, g1 = ng.var == v ? ng.hi : kFalse;
  const NodeId r1 = without(m, f1, g1);
  const NodeId r2 = without(m, r1, g0);
  const NodeId r3 = without(m, f0, g0);
  const NodeId result = m.mk(v, r3, r2);
  m.cache_store(BddManager::kTagWithout, f, g, result);
  return result;
}

namespace {

// A monotone function read off a node of the diagram: the node's own
// function, or (Dual) its dual f^D(x) = not f(not x), whose diagram is the
// same one with the terminals swapped and each node's two branches swapped.
// The dual's minimal solutions, the minimal path sets, are so found on the
// tree's own diagram, with no second diagram built.
template <bool Dual>
struct FunctionView {
  static constexpr std::uint32_t kTagMinimal = Dual ? BddManager::kTagMinimalDual : BddManager::kTagMinimal;
  static constexpr std::uint32_t kTagWithoutSolutions =
      Dual ? BddManager::kTagWithoutSolutionsDual : BddManager::kTagWithoutSolutions;
  static constexpr NodeId kFunctionTrue = Dual ? kFalse : kTrue;
  static constexpr NodeId kFunctionFalse = Dual ? kTrue : kFalse;
  static NodeId lo(const BddNode& n) { return Dual ? n.hi : n.lo; }
  static NodeId hi(const BddNode& n) { return Dual ? n.lo : n.hi; }
  // Whether the function is true with every variable false.
  static bool true_when_all_false(BddManager& m, NodeId g) {
    return Dual ? m.hi_end(g) == kFalse : m.lo_end(g) == kTrue;
  }
};

// A node of a family: a variable whose high branch holds no set is in no
// set, so the node is its low branch (the families here hold no set and its
// superset, so the two branches of a node are never equal).
NodeId family_node(BddManager& m, std::uint32_t v, NodeId lo, NodeId hi) { return hi == kFalse ? lo : m.mk(v, lo, hi); }

// The sets of family F on which the monotone function G is false, that is
// the sets that contain no solution of G. With G the low branch of a node
// this equals without(F, minimal solutions of G), in one recursion per pair
// instead of three, since the function's high branch already covers its low.
// F is a family; G is read through the view.
template <class View>
NodeId without_solutions_of(BddManager& m, NodeId F, NodeId G) {
  for (;;) {
    if (F == kFalse || G == View::kFunctionTrue) return kFalse;
    if (G == View::kFunctionFalse) return F;
    const BddNode ng = m.node(G);
    if (F == kTrue) return View::true_when_all_false(m, G) ? kFalse : kTrue;  // the empty set
    if (ng.var < m.var(F)) {
      G = View::lo(ng);  // no set of F holds G's top variable
      continue;
    }
    break;
  }
  NodeId cached;
  if (m.cache_lookup(View::kTagWithoutSolutions, F, G, cached)) return cached;
  const BddNode nf = m.node(F);
  const BddNode ng = m.node(G);
  const std::uint32_t v = nf.var;  // <= ng.var here
  const NodeId g0 = ng.var == v ? View::lo(ng) : G, g1 = ng.var == v ? View::hi(ng) : G;
  const NodeId r0 = without_solutions_of<View>(m, nf.lo, g0);
  const NodeId r1 = without_solutions_of<View>(m, nf.hi, g1);
  const NodeId result = family_node(m, v, r0, r1);
  m.cache_store(View::kTagWithoutSolutions, F, G, result);
  return result;
}

template <class View>
NodeId minimal_solutions_of(BddManager& m, NodeId f) {
  if (f == View::kFunctionFalse) return kFalse;
  if (f == View::kFunctionTrue) return kTrue;
  NodeId cached;
  if (m.cache_lookup(View::kTagMinimal, f, 0, cached)) return cached;
  const BddNode n = m.node(f);
  const NodeId m0 = minimal_solutions_of<View>(m, View::lo(n));
  const NodeId m1 = minimal_solutions_of<View>(m, View::hi(n));
  // Equal to without(m1, m0): the solutions that need the variable, less
  // every one that contains a solution without it.
  const NodeId w = without_solutions_of<View>(m, m1, View::lo(n));
  const NodeId result = family_node(m, n.var, m0, w);
  m.cache_store(View::kTagMinimal, f, 0, result);
  return result;
}

}  // namespace

NodeId minimal_solutions(BddManager& m, NodeId f) { return minimal_solutions_of<FunctionView<false>>(m, f); }

NodeId minimal_dual_solutions(BddManager& m, NodeId f) { return minimal_solutions_of<FunctionView<true>>(m, f); }

std::uint64_t count_cut_sets(const BddManager& m, NodeId node) {
  if (node == kFalse) return 0;
  if (node == kTrue) return 1;
  const std::vector<NodeId> order = reachable_nodes(m, {node});
  FlatTable<std::uint64_t> count(node + 1, 0);
  count[kTrue] = 1;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (NodeId id : order) {
    const std::uint64_t a = count[m.lo(id)], b = count[m.hi(id)];
    count[id] = a > kMax - b ? kMax : a + b;
  }
  return count[node];
}

}  // namespace kolve
