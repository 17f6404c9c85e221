// The hash of the embedded asset index. The generator that writes the index at
// build time and the lookup at run time use this one function.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kolve::platform {

// FNV-1a over the key, with the seed folded in first.
constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ (seed * 16777619u);
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

// Two-level index ("hash and displace"): the key's bucket is
// asset_hash(key, 0) % bucket_count; its slot is
// asset_hash(key, displacement[bucket]) % slot_count.
struct PerfectHashIndex {
  const std::uint32_t* displacement;
  std::uint32_t bucket_count;
  std::uint32_t slot_count;

  std::uint32_t slot_of(std::string_view key) const {
    if (slot_count == 0 || bucket_count == 0) return 0;
    std::uint32_t d = displacement[asset_hash(key, 0) % bucket_count];
    return asset_hash(key, d) % slot_count;
  }
};

// Build side (the generator, tests): finds one displacement per bucket so that
// all keys land in distinct slots. slot_entry[slot] is the key's index.
// False when no displacement is found (never seen for real key sets).
inline bool build_perfect_hash(const std::vector<std::string_view>& keys, std::vector<std::uint32_t>& displacement,
                               std::vector<std::uint32_t>& slot_entry) {
  const std::uint32_t n = static_cast<std::uint32_t>(keys.size());
  const std::uint32_t buckets = std::max<std::uint32_t>(1, n);
  constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  displacement.assign(buckets, 0);
  slot_entry.assign(std::max<std::uint32_t>(1, n), kFree);
  if (n == 0) return true;
  std::vector<std::vector<std::uint32_t>> members(buckets);
  for (std::uint32_t i = 0; i < n; ++i) members[asset_hash(keys[i], 0) % buckets].push_back(i);
  std::vector<std::uint32_t> order(buckets);
  for (std::uint32_t b = 0; b < buckets; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return members[a].size() > members[b].size(); });
  for (std::uint32_t b : order) {
    if (members[b].empty()) continue;
    bool placed = false;
    for (std::uint32_t d = 1; d < 10'000'000 && !placed; ++d) {
      std::vector<std::uint32_t> slots;
      bool ok = true;
      for (std::uint32_t i : members[b]) {
        std::uint32_t s = asset_hash(keys[i], d) % n;
        if (slot_entry[s] != kFree || std::find(slots.begin(), slots.end(), s) != slots.end()) {
          ok = false;
          break;
        }
        slots.push_back(s);
      }
      if (!ok) continue;
      for (std::size_t k = 0; k < slots.size(); ++k) slot_entry[slots[k]] = members[b][k];
      displacement[b] = d;
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace kolve::platform
