// Allocator for the large flat tables of the diagrams (nodes, unique table,
// operation cache). A table of several MiB is placed on 2 MiB boundaries and
// marked for transparent huge pages, so the system backs it with one page
// per 2 MiB instead of one per 4 KiB: far fewer page faults as a diagram
// grows into hundreds of MiB. Small tables come from the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

namespace kolve {

namespace table_memory {
void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;
}  // namespace table_memory

template <class T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(table_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { table_memory::release(p, n * sizeof(T)); }
  friend bool operator==(const TableAllocator&, const TableAllocator&) { return true; }
};

}  // namespace kolve
