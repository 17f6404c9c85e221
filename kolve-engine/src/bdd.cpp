// BDD node store: hash-consed nodes, apply with an operation cache.
#include "kolve/bdd.hpp"

#include <algorithm>

#include "kolve/analysis_limits.hpp"
#include "kolve/engine_error.hpp"

namespace kolve {
namespace {

constexpr std::size_t kMaxNodes = 0xFFFFFFF0u;

inline std::uint64_t node_hash(std::uint32_t var, NodeId lo, NodeId hi) {
  return BddManager::mix((std::uint64_t{lo} << 32 | hi) ^ (std::uint64_t{var} * 0x9E3779B97F4A7C15ULL));
}

}  // namespace

BddManager::BddManager(NodeBudget* budget, std::size_t size_hint) : budget_(budget) {
  std::size_t slots = 1024;
  while (slots < size_hint * 8 && slots < (std::size_t{1} << 22)) slots *= 2;
  nodes_.reserve(slots / 2);
  nodes_.push_back(BddNode{kTerminalVar, 0, 0});
  nodes_.push_back(BddNode{kTerminalVar, 0, 0});
  unique_.assign(slots, 0);
  unique_mask_ = unique_.size() - 1;
  // The cache starts at a quarter of the unique table and grows with the
  // nodes, one entry per three nodes (an entry lost to a collision is only
  // recomputed: one entry per node saved no work on large trees; one per two
  // saved 2 % of the work on gen-800-2 in up to twice the memory, one per
  // four cost 14 %).
  cache_.assign(slots / 4, CacheEntry{});
  cache_mask_ = cache_.size() - 1;
}

NodeId BddManager::mk(std::uint32_t var, NodeId lo, NodeId hi) {
  if (budget_ != nullptr && ++budget_->steps > budget_->step_limit) throw WorkBudgetExceeded(budget_->step_limit);
  if (--until_cancel_poll_ == 0) {
    until_cancel_poll_ = kCancelPollInterval;
    throw_if_cancelled();
  }
  // The cache also grows with the work, not only with the nodes: an
  // operation that makes few new nodes from many steps (most of them
  // recomputing entries the cache lost) gets the entries it needs.
  if (++steps_since_growth_ > cache_.size() * kStepsPerCacheEntry && cache_.size() < kMostCacheEntriesForWork) {
    steps_since_growth_ = 0;
    grow_cache();
  }
  if (lo == hi) return lo;
  if (unique_stale_) rebuild_unique();
  std::size_t slot = node_hash(var, lo, hi) & unique_mask_;
  while (NodeId id = unique_[slot]) {
    const BddNode& n = nodes_[id];
    if (n.var == var && n.lo == lo && n.hi == hi) return id;
    slot = (slot + 1) & unique_mask_;
  }
  if (budget_ != nullptr) {
    if (budget_->used >= budget_->limit) throw NodeBudgetExceeded(budget_->limit);
    ++budget_->used;
  }
  if (nodes_.size() >= kMaxNodes) throw NodeBudgetExceeded(kMaxNodes);
  const auto id = static_cast<NodeId>(nodes_.size());
  nodes_.push_back(BddNode{var, lo, hi});
  unique_[slot] = id;
  if (nodes_.size() * 4 > unique_.size() * 3) rebuild_unique();
  if (nodes_.size() > cache_.size() * 3) grow_cache();
  return id;
}

// A table of at least four slots per three nodes (at least 1024), filled
// with every node but the terminals; the table in place where it is that
// large. Filled up to three quarters, against a half before: a probe past
// an occupied slot is cheap next to the memory (gen-2000-2's path family,
// 750k nodes, in 4 MiB instead of 8; 5 % more work on gen-800-2).
void BddManager::rebuild_unique() {
  std::size_t slots = 1024;
  while (slots * 3 < nodes_.size() * 4) slots *= 2;
  if (unique_.size() >= slots) {
    std::fill(unique_.begin(), unique_.end(), 0);
  } else {
    unique_.assign(slots, 0);
  }
  unique_mask_ = unique_.size() - 1;
  for (NodeId id = 2; id < nodes_.size(); ++id) {
    const BddNode& n = nodes_[id];
    std::size_t slot = node_hash(n.var, n.lo, n.hi) & unique_mask_;
    while (unique_[slot] != 0) slot = (slot + 1) & unique_mask_;
    unique_[slot] = id;
  }
  unique_stale_ = false;
}

NodeId BddManager::keep_only(std::size_t size, NodeId root) {
  if (size < 2 || size >= nodes_.size()) return root;
  // The unique table is made again afterwards: its memory goes first.
  release_unique_table();
  // Ascending ids: children move before their parents, and a node never
  // moves up, so the store is rewritten in place.
  FlatTable<NodeId> moved(nodes_.size() - size, kFalse);
  const auto image = [&](NodeId id) { return id < size ? id : moved[id - size]; };
  NodeId next = static_cast<NodeId>(size);
  for (NodeId id : reachable_nodes(*this, {root})) {
    if (id < size) continue;
    const BddNode n = nodes_[id];
    nodes_[next] = BddNode{n.var, image(n.lo), image(n.hi)};
    moved[id - size] = next++;
  }
  const NodeId kept = image(root);
  if (budget_ != nullptr) budget_->used -= std::min<std::uint64_t>(budget_->used, nodes_.size() - next);
  nodes_.resize(next);
  nodes_.give_back_unused();
  // The cache names nodes that moved or are gone.
  std::fill(cache_.begin(), cache_.end(), CacheEntry{});
  return kept;
}

std::vector<std::uint8_t> BddManager::reachable_marks(const std::vector<NodeId>& roots, std::size_t* count) const {
  // Parents have larger ids than their children: one pass downwards. A byte
  // per node, not a bit: the pass is a tenth of a collection's work.
  std::vector<std::uint8_t> kept(nodes_.size(), 0);
  kept[kFalse] = kept[kTrue] = 1;
  for (NodeId r : roots) {
    if (r >= nodes_.size()) throw InternalError("BDD 节点编号越界");
    kept[r] = 1;
  }
  std::size_t marked = 2;
  for (std::size_t id = nodes_.size(); id-- > 2;) {
    if (kept[id] == 0) continue;
    ++marked;
    kept[nodes_[id].lo] = 1;
    kept[nodes_[id].hi] = 1;
  }
  if (count != nullptr) *count = marked;
  return kept;
}

FlatTable<NodeId> BddManager::compact(const std::vector<std::uint8_t>& kept) {
  const std::size_t size = nodes_.size();
  if (kept.size() != size) throw InternalError("BDD 节点标记与节点表不符");
  std::size_t kept_count = 0;
  for (std::uint8_t k : kept) kept_count += k != 0 ? 1 : 0;
  // The unique table is made again afterwards: its memory goes first. The
  // new tables are taken before the store is touched, so that running out
  // of memory leaves it whole.
  release_unique_table();
  FlatTable<NodeId> image(size, kDropped);
  // The cache as growth by nodes would have made it for the nodes kept
  // (never larger than it is), with the entries that still name kept nodes.
  std::size_t entries = 1024;
  while (entries * 3 < kept_count && entries < cache_.size()) entries *= 2;
  FlatTable<CacheEntry> live(std::min(entries, cache_.size()), CacheEntry{});
  image[kFalse] = kFalse;
  image[kTrue] = kTrue;
  NodeId next = 2;
  for (std::size_t id = 2; id < size; ++id) {
    if (kept[id] == 0) continue;
    const BddNode n = nodes_[id];
    nodes_[next] = BddNode{n.var, image[n.lo], image[n.hi]};
    image[id] = next++;
  }
  if (budget_ != nullptr) budget_->used -= std::min<std::uint64_t>(budget_->used, size - next);
  nodes_.resize(next);
  nodes_.give_back_unused();
  const std::size_t mask = live.size() - 1;
  for (const CacheEntry& e : cache_) {
    if ((e.tag != kTagAnd && e.tag != kTagOr) || e.a >= size || e.b >= size || e.result >= size) continue;
    const NodeId a = image[e.a], b = image[e.b], r = image[e.result];
    if (a == kDropped || b == kDropped || r == kDropped) continue;
    live[mix((std::uint64_t{a} << 32 | b) + e.tag) & mask] = CacheEntry{a, b, e.tag, r};
  }
  cache_.swap(live);
  cache_mask_ = mask;
  return image;
}

void BddManager::truncate(std::size_t size) {
  if (size >= 2 && size < nodes_.size()) {
    if (budget_ != nullptr) budget_->used -= std::min<std::uint64_t>(budget_->used, nodes_.size() - size);
    nodes_.resize(size);
    nodes_.give_back_unused();
    unique_stale_ = true;
    std::fill(cache_.begin(), cache_.end(), CacheEntry{});
  }
  if (unique_stale_) rebuild_unique();
}

void BddManager::release_tables() {
  FlatTable<CacheEntry>(1024).swap(cache_);
  cache_mask_ = cache_.size() - 1;
  release_unique_table();
}

void BddManager::release_unique_table() {
  unique_.release();
  unique_mask_ = 0;
  unique_stale_ = true;
}

void BddManager::grow_cache() {
  // Results stay valid across growth. The table doubles in place: an entry
  // at slot i stays there or moves to slot i + old size, which is empty.
  const std::size_t old_size = cache_.size();
  cache_.resize(old_size * 2, CacheEntry{});
  const std::size_t mask = cache_.size() - 1;
  for (std::size_t i = 0; i < old_size; ++i) {
    const CacheEntry e = cache_[i];
    if (e.tag == 0xFFFFFFFFu) continue;
    const std::size_t slot = mix((std::uint64_t{e.a} << 32 | e.b) + e.tag) & mask;
    if (slot != i) {
      cache_[slot] = e;
      cache_[i] = CacheEntry{};
    }
  }
  cache_mask_ = mask;
}

NodeId BddManager::apply(BddOp op, NodeId a, NodeId b) {
  if (a >= nodes_.size() || b >= nodes_.size()) throw InternalError("BDD 节点编号越界");
  return apply_rec(op, a, b);
}

NodeId BddManager::apply_rec(BddOp op, NodeId a, NodeId b) {
  if (a == b) return a;
  const NodeId m = std::min(a, b);
  const NodeId M = std::max(a, b);
  if (op == BddOp::Or) {
    if (m == kFalse) return M;
    if (m == kTrue) return kTrue;
  } else {
    if (m == kFalse) return kFalse;
    if (m == kTrue) return M;
  }
  const auto tag = static_cast<std::uint32_t>(op);
  NodeId cached;
  if (cache_lookup(tag, m, M, cached)) return cached;
  const BddNode nm = nodes_[m];
  const BddNode nM = nodes_[M];
  const std::uint32_t v = std::min(nm.var, nM.var);
  const NodeId m0 = nm.var == v ? nm.lo : m, m1 = nm.var == v ? nm.hi : m;
  const NodeId M0 = nM.var == v ? nM.lo : M, M1 = nM.var == v ? nM.hi : M;
  const NodeId r0 = apply_rec(op, m0, M0);
  const NodeId r1 = apply_rec(op, m1, M1);
  const NodeId result = mk(v, r0, r1);
  cache_store(tag, m, M, result);
  return result;
}

template <bool High>
NodeId BddManager::branch_end(NodeId id) {
  constexpr std::uint32_t tag = High ? kTagHiEnd : kTagLoEnd;
  std::vector<NodeId> walked;
  NodeId at = id, end;
  for (;;) {
    if (at <= kTrue) {
      end = at;
      break;
    }
    if (cache_lookup(tag, at, 0, end)) break;
    walked.push_back(at);
    at = High ? nodes_[at].hi : nodes_[at].lo;
  }
  for (NodeId w : walked) cache_store(tag, w, 0, end);
  return end;
}

template NodeId BddManager::branch_end<false>(NodeId);
template NodeId BddManager::branch_end<true>(NodeId);

std::vector<NodeId> reachable_nodes(const BddManager& manager, const std::vector<NodeId>& roots) {
  std::vector<bool> seen(manager.size(), false);
  std::vector<NodeId> stack;
  std::size_t count = 0;
  for (NodeId r : roots) {
    if (r > kTrue && !seen[r]) {
      seen[r] = true;
      stack.push_back(r);
    }
  }
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    ++count;
    for (NodeId child : {manager.lo(id), manager.hi(id)}) {
      if (child > kTrue && !seen[child]) {
        seen[child] = true;
        stack.push_back(child);
      }
    }
  }
  // Ascending ids by a scan of the marks instead of a sort.
  std::vector<NodeId> out;
  out.reserve(count);
  for (NodeId id = 2; id < seen.size() && out.size() < count; ++id) {
    if (seen[id]) out.push_back(id);
  }
  return out;
}

}  // namespace kolve
