// Listing the family of a diagram as a CutSetList: each set's ids in bytewise
// order, the sets by size and then id by id.
#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "kolve/engine_error.hpp"
#include "kolve/mcs.hpp"
#include "row_family.hpp"

namespace kolve {

namespace {

// Number of sets (2^32 standing for that many or more) and of events in all
// sets of the family at `node`. Checks that every variable has an id.
std::pair<std::uint64_t, std::uint64_t> family_size(const BddManager& m, NodeId node, std::size_t num_vars) {
  if (node <= kTrue) return {node == kTrue ? 1 : 0, 0};
  const std::vector<NodeId> order = reachable_nodes(m, {node});
  // A node has no more sets than any node above it: below a root of fewer
  // than 2^32 - 1 sets no count saturates.
  constexpr std::uint32_t kMany = 0xFFFFFFFFu;
  FlatTable<std::uint32_t> sets(node + 1, 0);
  FlatTable<std::uint64_t> events(node + 1, 0);
  sets[kTrue] = 1;
  for (NodeId id : order) {
    if (m.var(id) >= num_vars) throw InternalError("割集变量超出事件表");
    const NodeId lo = m.lo(id), hi = m.hi(id);
    sets[id] = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{sets[lo]} + sets[hi], kMany));
    events[id] = events[lo] + events[hi] + sets[hi];
  }
  return {sets[node] == kMany ? std::uint64_t{1} << 32 : sets[node], events[node]};
}

// ---------------------------------------------------------------- rows of bits

// Every path to true of the family at `root`: the walk goes down high
// branches first and keeps the low branches still to visit on a stack (no
// recursion, however long the sets). `take(p)` and `drop(p)` are called as
// the path takes and leaves the high branch at a variable of position p,
// `emit(path)` at true with the positions taken. The order in which sets
// come out does not matter: they are sorted afterwards.
// `finish(node, depth)` may emit every set below `node` itself (and say so),
// for a walk that knows them already.
template <class Take, class Drop, class Emit, class Finish>
void walk_paths(const BddManager& m, NodeId root, const std::vector<std::uint32_t>& position, Take take, Drop drop,
                Emit emit, Finish finish) {
  struct Pending {
    NodeId lo;
    std::uint32_t depth;
  };
  // A path meets each variable once and leaves at most one low branch
  // pending per step: both stacks fit in one slot per variable.
  std::vector<Pending> pending(position.size() + 1);
  std::vector<std::uint32_t> path(position.size() + 1);
  std::size_t num_pending = 0;
  std::uint32_t depth = 0;
  NodeId node = root;
  for (;;) {
    while (node > kTrue) {
      if (finish(node, depth)) {
        node = kFalse;
        break;
      }
      const BddNode& n = m.node(node);
      if (n.lo != kFalse) pending[num_pending++] = {n.lo, depth};
      const std::uint32_t p = position[n.var];
      path[depth++] = p;
      take(p);
      node = n.hi;
    }
    if (node == kTrue) emit(path.data(), depth);
    if (num_pending == 0) break;
    const Pending next = pending[--num_pending];
    while (depth > next.depth) drop(path[--depth]);
    node = next.lo;
  }
}

// The nodes below `root` whose family is a single set (a chain down to true
// with one branch false at every node); entry i for node i. Empty where the
// walk would spend less than two thirds of its steps in such chains: the
// check at every step costs more than copying saves (gen-400-2, 57 %, ran
// 14 % more instructions with it; gen-800-2 and gen-2000-2, 76 and 79 %,
// 7 and 21 % fewer).
std::vector<bool> single_set_nodes(const BddManager& m, NodeId root) {
  if (root <= kTrue) return {};
  const std::vector<NodeId> order = reachable_nodes(m, {root});
  std::vector<bool> single(std::size_t{root} + 1, false);
  single[kTrue] = true;
  for (NodeId id : order) {
    const NodeId lo = m.lo(id), hi = m.hi(id);
    single[id] = (lo == kFalse && single[hi]) || (hi == kFalse && single[lo]);
  }
  // The walk steps on a node once per path from the root to it.
  FlatTable<std::uint64_t> paths(std::size_t{root} + 1, 0);
  paths[root] = 1;
  std::uint64_t steps = 0, in_chains = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::uint64_t p = paths[*it];
    steps += p;
    if (single[*it]) in_chains += p;
    paths[m.lo(*it)] += p;
    paths[m.hi(*it)] += p;
  }
  if (in_chains * 3 < steps * 2) return {};
  return single;
}

// Rows of the sets of single-set nodes that sets of other nodes end in: a
// long common tail of many sets is walked once and then copied a word at a
// time. Kept for tails of at least a row's length in events, and at most one
// row of them per eight sets of the family, so they never take more than an
// eighth of the rows themselves.
class SetTails {
 public:
  SetTails(const BddManager& m, NodeId root, const std::vector<std::uint32_t>& position, std::size_t words,
           std::uint64_t count)
      : m_(m), position_(position), words_(words), single_(single_set_nodes(m, root)), room_(count / 8) {}

  bool any() const { return !single_.empty(); }

  // The row and length of the set of `node`, or null where it has no row
  // kept (not a single set, a tail shorter than a row's 64-bit words times
  // eight or than 64 events, or no room left).
  const std::uint64_t* row(NodeId node, std::uint32_t& length) {
    if (!single_[node]) return nullptr;
    if (auto it = at_.find(node); it != at_.end()) {
      length = lengths_[it->second];
      return bits_.data() + std::size_t{it->second} * words_;
    }
    std::uint32_t n = 0;
    for (NodeId at = node; at > kTrue; at = m_.lo(at) != kFalse ? m_.lo(at) : m_.hi(at))
      if (m_.lo(at) == kFalse) ++n;
    if (lengths_.size() >= room_ || n < 64 || n < words_ * 8) {
      // Walked instead, every time; so is the rest of its chain (shorter).
      for (NodeId at = node; at > kTrue && single_[at]; at = m_.lo(at) != kFalse ? m_.lo(at) : m_.hi(at))
        single_[at] = false;
      return nullptr;
    }
    const auto index = static_cast<std::uint32_t>(lengths_.size());
    bits_.resize(bits_.size() + words_, 0);
    std::uint64_t* bits = bits_.data() + std::size_t{index} * words_;
    for (NodeId at = node; at > kTrue;) {
      const BddNode& b = m_.node(at);
      if (b.lo != kFalse) {
        at = b.lo;
        continue;
      }
      const std::uint32_t p = position_[b.var];
      bits[p >> 6] |= std::uint64_t{1} << (63 - (p & 63));
      at = b.hi;
    }
    lengths_.push_back(n);
    at_.emplace(node, index);
    length = n;
    return bits;
  }

 private:
  const BddManager& m_;
  const std::vector<std::uint32_t>& position_;
  std::size_t words_;
  std::vector<bool> single_;
  std::size_t room_;
  std::unordered_map<NodeId, std::uint32_t> at_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> lengths_;
};

void walk_rows(const BddManager& m, NodeId root, const std::vector<std::uint32_t>& position, std::size_t words,
               std::uint64_t count, RowFamily& out) {
  std::vector<std::uint64_t> row(words, 0), joined(words);
  SetTails tails(m, root, position, words, count);
  const auto take = [&](std::uint32_t p) { row[p >> 6] |= std::uint64_t{1} << (63 - (p & 63)); };
  const auto drop = [&](std::uint32_t p) { row[p >> 6] &= ~(std::uint64_t{1} << (63 - (p & 63))); };
  const auto at_true = [&](const std::uint32_t*, std::uint32_t length) { out.add(row.data(), length); };
  if (!tails.any()) {
    walk_paths(m, root, position, take, drop, at_true, [](NodeId, std::uint32_t) { return false; });
    return;
  }
  walk_paths(m, root, position, take, drop, at_true, [&](NodeId node, std::uint32_t depth) {
    std::uint32_t length = 0;
    const std::uint64_t* tail = tails.row(node, length);
    if (tail == nullptr) return false;
    for (std::size_t w = 0; w < words; ++w) joined[w] = row[w] | tail[w];
    out.add(joined.data(), depth + length);
    return true;
  });
}

// ---------------------------------------------------------- runs of positions

void walk_runs(const BddManager& m, NodeId root, const std::vector<std::uint32_t>& position,
               std::vector<std::uint32_t>& positions, std::vector<std::size_t>& start) {
  walk_paths(
      m, root, position, [](std::uint32_t) {}, [](std::uint32_t) {},
      [&](const std::uint32_t* path, std::uint32_t length) {
        positions.insert(positions.end(), path, path + length);
        start.push_back(positions.size());
      },
      [](NodeId, std::uint32_t) { return false; });
}

// Sorts each run in place. Where no two variables share a position, a run
// holds distinct positions: long runs are sorted by marking them in a bit
// row and reading it back in order, which gives what std::sort gives.
void sort_each_run(std::vector<std::uint32_t>& positions, const std::vector<std::size_t>& start,
                   std::size_t num_positions, bool distinct) {
  const std::size_t words = (num_positions + 63) / 64;
  std::vector<std::uint64_t> row(words, 0);
  for (std::size_t k = 0; k + 1 < start.size(); ++k) {
    std::uint32_t* first = positions.data() + start[k];
    std::uint32_t* last = positions.data() + start[k + 1];
    const std::size_t length = static_cast<std::size_t>(last - first);
    if (!distinct || length * 4 < words) {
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

// Fewer events first, then position by position. The key holds the length
// and the first two positions, so most comparisons end on it; equal keys
// fall back to the whole runs.
std::vector<std::uint32_t> runs_in_order(const std::vector<std::uint32_t>& positions,
                                         const std::vector<std::size_t>& start, std::size_t num_positions) {
  const std::size_t count = start.size() - 1;
  const bool keyed = num_positions < (std::size_t{1} << 20);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t key = 0;
    if (keyed) {
      const std::size_t length = start[k + 1] - start[k];
      // Positions shifted by one so that a missing one sorts first.
      const std::uint64_t r0 = length > 0 ? positions[start[k]] + 1u : 0u;
      const std::uint64_t r1 = length > 1 ? positions[start[k] + 1] + 1u : 0u;
      key = (std::min<std::uint64_t>(length, (1u << 22) - 1) << 42) | (r0 << 21) | r1;
    }
    keys[k] = {key, static_cast<std::uint32_t>(k)};
  }
  // No two sets are equal, so any sort gives the same order.
  std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    const std::uint32_t a = x.second, b = y.second;
    const std::size_t la = start[a + 1] - start[a], lb = start[b + 1] - start[b];
    if (la != lb) return la < lb;
    return std::lexicographical_compare(positions.begin() + static_cast<std::ptrdiff_t>(start[a]),
                                        positions.begin() + static_cast<std::ptrdiff_t>(start[a + 1]),
                                        positions.begin() + static_cast<std::ptrdiff_t>(start[b]),
                                        positions.begin() + static_cast<std::ptrdiff_t>(start[b + 1]));
  });
  std::vector<std::uint32_t> order(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = keys[k].second;
  return order;
}

// Rows are faster to order and to read; they are taken when short (at most
// this many words) or when they take less memory than the runs.
constexpr std::size_t kShortRowWords = 8;

}  // namespace

SetLister::SetLister(const std::vector<std::string>& var_names) : position_(var_names.size()) {
  // The ids in bytewise order, each once; equal names share a position.
  std::vector<std::uint32_t> by_name(var_names.size());
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return var_names[a] < var_names[b]; });
  std::vector<std::string> ids;
  for (std::uint32_t v : by_name) {
    if (!ids.empty() && ids.back() == var_names[v]) {
      positions_distinct_ = false;
    } else {
      ids.push_back(var_names[v]);
    }
    position_[v] = static_cast<std::uint32_t>(ids.size() - 1);
  }
  ids_ = std::make_shared<const std::vector<std::string>>(std::move(ids));
}

CutSetList SetLister::list(const BddManager& m, NodeId node) const {
  const auto [count, events] = family_size(m, node, position_.size());
  if (count >= (std::uint64_t{1} << 32)) throw InternalError("割集过多，无法列出");
  const std::size_t num_ids = ids_->size();
  const std::size_t words = (num_ids + 63) / 64;
  const bool rows =
      positions_distinct_ && words > 0 && (words <= kShortRowWords || count * words * 8 <= events * 4 + count * 8);
  if (rows) {
    RowFamily family(words, count);
    walk_rows(m, node, position_, words, count, family);
    return family.finish(ids_);
  }
  std::vector<std::uint32_t> positions;
  std::vector<std::size_t> start{0};
  positions.reserve(events);
  start.reserve(count + 1);
  walk_runs(m, node, position_, positions, start);
  sort_each_run(positions, start, num_ids, positions_distinct_);
  std::vector<std::uint32_t> order = runs_in_order(positions, start, num_ids);
  return CutSetList::of_positions(ids_, std::move(positions), std::move(start), std::move(order));
}

CutSetList cut_sets_as_names(const BddManager& m, NodeId node, const std::vector<std::string>& var_names) {
  return SetLister(var_names).list(m, node);
}

}  // namespace kolve
