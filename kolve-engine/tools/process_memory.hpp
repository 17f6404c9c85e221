// Memory set-up of a short-lived engine process (Linux with glibc).
//
// A page fault costs about 10 us on the virtual machines we run on, and one
// run on a tree of thousands of events touches a few thousand pages (the
// tree read, the tables that double, the results), so faults were a third
// to a half of the whole time. The process therefore backs the first
// 16 MiB of its heap with 2 MiB transparent huge pages (one fault per 2 MiB)
// and takes blocks below 4 MiB from the heap instead of fresh mappings that
// fault in anew every time; larger blocks (the diagram tables, which place
// themselves on huge pages) stay mappings of their own that go back to the
// system when freed. The threads of the order race allocate from that same
// heap: arenas of their own (glibc's default for a new thread) fault in small
// pages and keep what a dropped order freed, 4-5 MiB more at the peak.
#pragma once

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace {

inline void put_heap_on_huge_pages() {
#if defined(__linux__) && defined(__GLIBC__)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  constexpr std::size_t kReach = std::size_t{16} << 20;
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(kReach));
  // Grow the heap once by the pad (no page of it is touched), then mark
  // that stretch; when the heap did not grow where it was (no room after
  // it), nothing is marked.
  const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* volatile probe = std::malloc(std::size_t{1} << 20);
  std::free(probe);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (start == static_cast<std::uintptr_t>(-1) || end <= start) return;
  const std::uintptr_t low = end - start > kReach ? end - kReach : start;
  const std::uintptr_t from = (low + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = end & ~(kHugePage - 1);
  // Only a hint: where huge pages are off the heap simply has small ones.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace
