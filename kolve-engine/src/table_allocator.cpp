// Huge-page friendly memory for the diagram tables.
#include "kolve/table_allocator.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kolve::table_memory {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLarge = std::size_t{4} << 20;  // from here on: whole huge pages
}  // namespace

#if defined(__linux__)

void* allocate(std::size_t bytes) {
  if (bytes < kLarge) return ::operator new(bytes);
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  // Only a hint: where huge pages are off the table simply has small ones.
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void release(void* p, std::size_t bytes) noexcept {
  if (bytes < kLarge) {
    ::operator delete(p);
  } else {
    std::free(p);
  }
}

#else  // elsewhere the ordinary heap

void* allocate(std::size_t bytes) { return ::operator new(bytes); }
void release(void* p, std::size_t) noexcept { ::operator delete(p); }

#endif

}  // namespace kolve::table_memory
