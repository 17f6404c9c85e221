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

namespace {
// Paths of the family in one flat buffer: set k is flat[start[k] .. start[k+1]).
void walk_flat(const BddManager& m, NodeId node, std::vector<std::uint32_t>& path,
               std::vector<std::uint32_t>& flat, std::vector<std::size_t>& start) {
  if (node == kFalse) return;
  if (node == kTrue) {
    flat.insert(flat.end(), path.begin(), path.end());
    start.push_back(flat.size());
    return;
  }
  const BddNode n = m.node(node);
  walk_flat(m, n.lo, path, flat, start);
  path.push_back(n.var);
  walk_flat(m, n.hi, path, flat, start);
  path.pop_back();
}
}  // namespace

namespace {
// Sorts each set of the flat buffer in place. Where no two variables share a
// rank, a set is a set of distinct ranks: long sets are sorted by marking
// their ranks in a bit row and reading it back in order, which gives what
// std::sort gives.
void sort_each_set(std::vector<std::uint32_t>& flat, const std::vector<std::size_t>& start, std::size_t num_ranks,
                   bool ranks_distinct) {
  const std::size_t words = (num_ranks + 63) / 64;
  std::vector<std::uint64_t> row(words, 0);
  const std::size_t count = start.size() - 1;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t* first = flat.data() + start[k];
    std::uint32_t* last = flat.data() + start[k + 1];
    const std::size_t length = static_cast<std::size_t>(last - first);
    if (!ranks_distinct || length * 4 < words) {
      std::sort(first, last);
      continue;
    }
    for (const std::uint32_t* p = first; p != last; ++p) row[*p >> 6] |= std::uint64_t{1} << (*p & 63);
    std::uint32_t* out = first;
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t bits = row[w];
      row[w] = 0;
      while (bits) {
        *out++ = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
        bits &= bits - 1;
      }
    }
  }
}
}  // namespace

namespace {
constexpr std::size_t kMaxRowWords = 8;

// The sets as rows of bits, rank r at bit 63 - r % 64 of word r / 64, when no
// two variables share a rank, listed straight from the diagram.
struct SetRows {
  std::size_t words = 0;
  std::vector<std::uint64_t> bits;     // set k: bits[k * words .. (k + 1) * words)
  std::vector<std::uint32_t> lengths;  // number of events of set k
};

void walk_rows(const BddManager& m, NodeId node, const std::vector<std::uint32_t>& rank,
               std::vector<std::uint64_t>& row, std::uint32_t length, SetRows& out) {
  if (node == kFalse) return;
  if (node == kTrue) {
    out.bits.insert(out.bits.end(), row.begin(), row.end());
    out.lengths.push_back(length);
    return;
  }
  const BddNode n = m.node(node);
  walk_rows(m, n.lo, rank, row, length, out);
  if (n.var >= rank.size()) throw InternalError("割集变量超出事件表");
  const std::uint32_t r = rank[n.var];
  const std::uint64_t bit = std::uint64_t{1} << (63 - (r & 63));
  row[r >> 6] |= bit;
  walk_rows(m, n.hi, rank, row, length + 1, out);
  row[r >> 6] &= ~bit;
}

// Of two sets of equal length, the one holding the lowest rank the other
// lacks comes first by names; that is the one whose row is greater, read as
// a number from the first word on. Reading a row from its highest bit gives
// the set's names in order.
CutSetList named_by_rows(const SetRows& sets, const std::vector<std::uint32_t>& by_name,
                         const std::vector<std::string>& var_names) {
  const std::size_t count = sets.lengths.size();
  const std::size_t words = sets.words;
  const std::vector<std::uint64_t>& rows = sets.bits;
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t la = sets.lengths[a], lb = sets.lengths[b];
    if (la != lb) return la < lb;
    const std::uint64_t* x = rows.data() + a * words;
    const std::uint64_t* y = rows.data() + b * words;
    for (std::size_t w = 0; w < words; ++w) {
      if (x[w] != y[w]) return x[w] > y[w];
    }
    return false;
  });
  CutSetList named(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t set = order[k];
    const std::uint64_t* row = rows.data() + set * words;
    std::vector<std::string>& names = named[k];
    names.reserve(sets.lengths[set]);
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t bits = row[w];
      while (bits) {
        const int high = __builtin_clzll(bits);
        names.push_back(var_names[by_name[w * 64 + static_cast<std::size_t>(high)]]);
        bits &= ~(std::uint64_t{1} << (63 - high));
      }
    }
  }
  return named;
}
}  // namespace

CutSetList cut_sets_as_names(const BddManager& m, NodeId node, const std::vector<std::string>& var_names) {
  // Rank of every variable in bytewise order of its name; equal names share
  // a rank, so ordering by ranks is ordering by names.
  std::vector<std::uint32_t> by_name(var_names.size());
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return var_names[a] < var_names[b]; });
  std::vector<std::uint32_t> rank(var_names.size());
  bool ranks_distinct = true;
  for (std::size_t r = 0; r < by_name.size(); ++r) {
    const bool same = r > 0 && var_names[by_name[r]] == var_names[by_name[r - 1]];
    if (same) ranks_distinct = false;
    rank[by_name[r]] = same ? rank[by_name[r - 1]] : static_cast<std::uint32_t>(r);
  }
  const std::size_t words = (var_names.size() + 63) / 64;
  if (ranks_distinct && words <= kMaxRowWords) {
    SetRows sets;
    sets.words = words;
    std::vector<std::uint64_t> row(words, 0);
    walk_rows(m, node, rank, row, 0, sets);
    return named_by_rows(sets, by_name, var_names);
  }
  std::vector<std::uint32_t> flat, path;
  std::vector<std::size_t> start{0};
  walk_flat(m, node, path, flat, start);
  const std::size_t count = start.size() - 1;
  // Replace variables by their ranks and sort each set.
  for (std::uint32_t& v : flat) {
    if (v >= var_names.size()) throw InternalError("割集变量超出事件表");
    v = rank[v];
  }
  sort_each_set(flat, start, var_names.size(), ranks_distinct);
  // Order the sets: fewer names first, then by names position by position.
  // The key holds the length and the first two ranks, so most comparisons
  // end on it; equal keys fall back to the whole sets.
  const bool keyed = var_names.size() < (std::size_t{1} << 20) && count < (std::size_t{1} << 32);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t key = 0;
    if (keyed) {
      const std::size_t length = start[k + 1] - start[k];
      // Ranks shifted by one so that a missing position sorts first.
      const std::uint64_t r0 = length > 0 ? flat[start[k]] + 1u : 0u;
      const std::uint64_t r1 = length > 1 ? flat[start[k] + 1] + 1u : 0u;
      key = (std::min<std::uint64_t>(length, (1u << 22) - 1) << 42) | (r0 << 21) | r1;
    }
    order[k] = {key, static_cast<std::uint32_t>(k)};
  }
  // No two sets are equal, so any sort gives the same order.
  std::sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    const std::uint32_t a = x.second, b = y.second;
    const std::size_t la = start[a + 1] - start[a], lb = start[b + 1] - start[b];
    if (la != lb) return la < lb;
    return std::lexicographical_compare(flat.begin() + start[a], flat.begin() + start[a + 1],
                                        flat.begin() + start[b], flat.begin() + start[b + 1]);
  });
  CutSetList named(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t set = order[k].second;
    std::vector<std::string>& names = named[k];
    names.reserve(start[set + 1] - start[set]);
    for (std::size_t j = start[set]; j < start[set + 1]; ++j) names.push_back(var_names[by_name[flat[j]]]);
  }
  return named;
}

}  // namespace kolve
