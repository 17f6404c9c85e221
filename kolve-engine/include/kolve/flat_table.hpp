// The large flat tables of the diagrams (nodes, unique table, operation
// cache): arrays of plain records that grow by doubling.
//
// A table of a MiB or more is a mapping of its own on 2 MiB boundaries,
// marked for transparent huge pages, so the system backs it with one page
// per 2 MiB instead of one per 4 KiB (far fewer page faults as a diagram
// grows into hundreds of MiB). Such a table grows by moving its pages to a
// larger mapping, not by copying them: no second copy is ever resident, and
// no freed old copy stays behind in the heap. Small tables come from the
// ordinary heap.
//
// Every table's room is counted against the memory budget shared by all
// running analyses (analysis_limits.hpp): growing past it throws
// std::bad_alloc, as running out of memory would.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kolve/analysis_limits.hpp"

namespace kolve {

namespace table_memory {
void* allocate(std::size_t bytes);
// A block of at least new_bytes holding the first kept_bytes of p, which
// is given up.
void* grow(void* p, std::size_t bytes, std::size_t kept_bytes, std::size_t new_bytes);
void release(void* p, std::size_t bytes) noexcept;
// Gives back the pages of a block of `bytes` past its first kept_bytes
// (whole huge pages only; they read as zero when touched again).
void give_back(void* p, std::size_t bytes, std::size_t kept_bytes) noexcept;
}  // namespace table_memory

template <class T>
class FlatTable {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  FlatTable() = default;
  explicit FlatTable(std::size_t n, const T& value = T{}) { assign(n, value); }
  FlatTable(const FlatTable&) = delete;
  FlatTable& operator=(const FlatTable&) = delete;
  FlatTable(FlatTable&& other) noexcept { swap(other); }
  FlatTable& operator=(FlatTable&& other) noexcept {
    FlatTable(std::move(other)).swap(*this);
    return *this;
  }
  ~FlatTable() { release(); }

  void swap(FlatTable& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Room for n entries, the present ones kept.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t added = (n - capacity_) * sizeof(T);
    analysis_memory::charge(added);
    void* grown;
    try {
      grown = data_ == nullptr ? table_memory::allocate(n * sizeof(T))
                               : table_memory::grow(data_, capacity_ * sizeof(T), size_ * sizeof(T), n * sizeof(T));
    } catch (...) {
      analysis_memory::refund(added);
      throw;
    }
    data_ = static_cast<T*>(grown);
    capacity_ = n;
  }
  void push_back(const T& value) {
    if (size_ == capacity_) reserve(capacity_ < 16 ? 16 : 2 * capacity_);
    data_[size_++] = value;
  }
  // n entries: the first ones kept, any new ones `value`.
  void resize(std::size_t n, const T& value = T{}) {
    reserve(n);
    for (std::size_t i = size_; i < n; ++i) data_[i] = value;
    size_ = n;
  }
  // n entries, each `value`.
  void assign(std::size_t n, const T& value) {
    size_ = 0;
    resize(n, value);
  }
  // The memory past the present entries given back to the system, the
  // room for them kept.
  void give_back_unused() noexcept {
    if (data_ != nullptr) table_memory::give_back(data_, capacity_ * sizeof(T), size_ * sizeof(T));
  }
  // Empty, its memory given back.
  void release() noexcept {
    if (data_ != nullptr) {
      table_memory::release(data_, capacity_ * sizeof(T));
      analysis_memory::refund(capacity_ * sizeof(T));
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kolve
