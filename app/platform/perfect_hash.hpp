// The hash of the embedded asset index. The generator that writes the index at
// build time and the lookup at run time use this one function.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace kolve::platform
