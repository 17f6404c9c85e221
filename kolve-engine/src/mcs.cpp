// Minimal solutions by subsumption on the BDD, counting and listing.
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

NodeId minimal_solutions(BddManager& m, NodeId f) {
  if (f == kFalse || f == kTrue) return f;
  NodeId cached;
  if (m.cache_lookup(BddManager::kTagMinimal, f, 0, cached)) return cached;
  const BddNode n = m.node(f);
  const NodeId m0 = minimal_solutions(m, n.lo);
  const NodeId m1 = minimal_solutions(m, n.hi);
  const NodeId w = without(m, m1, m0);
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

CutSetList cut_sets_as_names(const BddManager& m, NodeId node, const std::vector<std::string>& var_names) {
  std::vector<std::vector<std::uint32_t>> paths = enumerate_paths(m, node);
  // Rank of every variable in bytewise order of its name; equal names share
  // a rank, so ordering by ranks is ordering by names.
  std::vector<std::uint32_t> by_name(var_names.size());
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return var_names[a] < var_names[b]; });
  std::vector<std::uint32_t> rank(var_names.size());
  for (std::size_t r = 0; r < by_name.size(); ++r) {
    const bool same = r > 0 && var_names[by_name[r]] == var_names[by_name[r - 1]];
    rank[by_name[r]] = same ? rank[by_name[r - 1]] : static_cast<std::uint32_t>(r);
  }
  for (auto& path : paths) {
    for (std::uint32_t v : path) {
      if (v >= var_names.size()) throw InternalError("割集变量超出事件表");
    }
    std::sort(path.begin(), path.end(), [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
  }
  std::stable_sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (rank[a[i]] != rank[b[i]]) return rank[a[i]] < rank[b[i]];
    }
    return false;
  });
  CutSetList named;
  named.reserve(paths.size());
  for (const auto& path : paths) {
    std::vector<std::string> set;
    set.reserve(path.size());
    for (std::uint32_t v : path) set.push_back(var_names[v]);
    named.push_back(std::move(set));
  }
  return named;
}

}  // namespace kolve
