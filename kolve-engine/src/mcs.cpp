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

// The sets of family F on which the monotone function G is false, that is
// the sets that contain no solution of G. With G the low branch of a node
// this equals without(F, minimal solutions of G), in one recursion per pair
// instead of three, since the function's high branch already covers its low.
NodeId without_solutions_of(BddManager& m, NodeId F, NodeId G) {
  for (;;) {
    if (F == kFalse || G == kTrue) return kFalse;
    if (G == kFalse) return F;
    const BddNode ng = m.node(G);
    if (F == kTrue) return m.lo_end(G) == kTrue ? kFalse : kTrue;  // the empty set: G with every variable false
    if (ng.var < m.var(F)) {
      G = ng.lo;  // no set of F holds G's top variable
      continue;
    }
    break;
  }
  NodeId cached;
  if (m.cache_lookup(BddManager::kTagWithoutSolutions, F, G, cached)) return cached;
  const BddNode nf = m.node(F);
  const BddNode ng = m.node(G);
  const std::uint32_t v = nf.var;  // <= ng.var here
  const NodeId g0 = ng.var == v ? ng.lo : G, g1 = ng.var == v ? ng.hi : G;
  const NodeId r0 = without_solutions_of(m, nf.lo, g0);
  const NodeId r1 = without_solutions_of(m, nf.hi, g1);
  const NodeId result = m.mk(v, r0, r1);
  m.cache_store(BddManager::kTagWithoutSolutions, F, G, result);
  return result;
}

}  // namespace

NodeId minimal_solutions(BddManager& m, NodeId f) {
  if (f == kFalse || f == kTrue) return f;
  NodeId cached;
  if (m.cache_lookup(BddManager::kTagMinimal, f, 0, cached)) return cached;
  const BddNode n = m.node(f);
  const NodeId m0 = minimal_solutions(m, n.lo);
  const NodeId m1 = minimal_solutions(m, n.hi);
  // Equal to without(m1, m0): the solutions that need the variable, less
  // every one that contains a solution without it.
  const NodeId w = without_solutions_of(m, m1, n.lo);
  const NodeId result = m.mk(n.var, m0, w);
  m.cache_store(BddManager::kTagMinimal, f, 0, result);
  return result;
}

std::uint64_t count_cut_sets(const BddManager& m, NodeId node) {
  if (node == kFalse) return 0;
  if (node == kTrue) return 1;
  const std::vector<NodeId> order = reachable_nodes(m, {node});
  std::vector<std::uint64_t> count(node + 1, 0);
  count[kTrue] = 1;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (NodeId id : order) {
    const std::uint64_t a = count[m.lo(id)], b = count[m.hi(id)];
    count[id] = a > kMax - b ? kMax : a + b;
  }
  return count[node];
}

namespace {
void walk(const BddManager& m, NodeId node, std::vector<std::uint32_t>& path,
          std::vector<std::vector<std::uint32_t>>& out) {
  if (node == kFalse) return;
  if (node == kTrue) {
    out.push_back(path);
    return;
  }
  const BddNode n = m.node(node);
  walk(m, n.lo, path, out);
  path.push_back(n.var);
  walk(m, n.hi, path, out);
  path.pop_back();
}
}  // namespace

std::vector<std::vector<std::uint32_t>> enumerate_paths(const BddManager& m, NodeId node) {
  std::vector<std::vector<std::uint32_t>> out;
  std::vector<std::uint32_t> path;
  walk(m, node, path, out);
  return out;
}

}  // namespace kolve
