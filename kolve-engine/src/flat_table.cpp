// Memory of the diagram tables: huge-page mappings that grow by moving
// their pages.
#include "kolve/flat_table.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kolve::table_memory {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = std::size_t{4} << 10;
constexpr std::size_t kLarge = std::size_t{1} << 20;  // from here on: a mapping of its own
// From here on marked for huge pages, in whole huge pages. A smaller mapping
// has small pages: rounded up to whole huge pages, a table of 1-4 MiB was
// resident at up to twice its size (dag-400-2, two diagrams raced with their
// tables: 23 MiB, 16 in small pages), for few page faults saved.
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

std::size_t rounded_to(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }
std::size_t rounded(std::size_t bytes) { return rounded_to(bytes, bytes < kHugeFrom ? kSmallPage : kHugePage); }
}  // namespace

#if defined(__linux__)

namespace {
// A mapping of `bytes` (whole pages of its size) starting on a huge-page
// boundary.
void* map_huge(std::size_t bytes) {
  void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(p, aligned - start);
  const std::uintptr_t end = start + bytes + kHugePage;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  // Only a hint: where huge pages are off the table simply has small ones.
  if (bytes >= kHugeFrom) (void)madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}
}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < kLarge) return ::operator new(bytes);
  return map_huge(rounded(bytes));
}

void* grow(void* p, std::size_t bytes, std::size_t kept_bytes, std::size_t new_bytes) {
  if (bytes < kLarge) {
    void* q = allocate(new_bytes);
    std::memcpy(q, p, kept_bytes);
    release(p, bytes);
    return q;
  }
  const std::size_t from = rounded(bytes), to = rounded(new_bytes);
  if (to <= from) return p;
  // In place where the addresses after it are free, else its pages moved
  // to the start of a new mapping (which replaces that part of it).
  if (mremap(p, from, to, 0) != MAP_FAILED) {
    // The whole table once it is large (a small start was not marked).
    if (to >= kHugeFrom) (void)madvise(p, to, MADV_HUGEPAGE);
    return p;
  }
  void* q = map_huge(to);
  if (mremap(p, from, from, MREMAP_MAYMOVE | MREMAP_FIXED, q) == MAP_FAILED) {
    std::memcpy(q, p, kept_bytes);
    munmap(p, from);
  }
  return q;
}

void release(void* p, std::size_t bytes) noexcept {
  if (bytes < kLarge) {
    ::operator delete(p);
  } else {
    munmap(p, rounded(bytes));
  }
}

void give_back(void* p, std::size_t bytes, std::size_t kept_bytes) noexcept {
  if (bytes < kLarge) return;
  // Whole huge pages only in a table that has them.
  const std::size_t to = rounded(bytes);
  const std::size_t from = rounded_to(kept_bytes, to >= kHugeFrom ? kHugePage : kSmallPage);
  if (to > from) (void)madvise(static_cast<char*>(p) + from, to - from, MADV_DONTNEED);
}

#else  // elsewhere the ordinary heap

void* allocate(std::size_t bytes) { return ::operator new(bytes); }

void* grow(void* p, std::size_t bytes, std::size_t kept_bytes, std::size_t new_bytes) {
  void* q = ::operator new(new_bytes);
  std::memcpy(q, p, kept_bytes);
  ::operator delete(p);
  (void)bytes;
  return q;
}

void release(void* p, std::size_t) noexcept { ::operator delete(p); }

void give_back(void*, std::size_t, std::size_t) noexcept {}

#endif

}  // namespace kolve::table_memory
