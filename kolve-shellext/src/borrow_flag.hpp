#pragma once
// A lock-free guard against overlapping use of one buffer: any number of
// shared borrows or one exclusive borrow. A borrow that cannot be taken is
// refused at once (the caller overlapped calls it must not overlap).

#include <atomic>

namespace kolve::shellext {

class BorrowFlag {
 public:
  class Borrow {
   public:
    Borrow() = default;
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Borrow(Borrow&& other) noexcept : flag_(other.flag_), exclusive_(other.exclusive_) { other.flag_ = nullptr; }
    ~Borrow() {
      if (flag_) flag_->release(exclusive_);
    }
    explicit operator bool() const { return flag_ != nullptr; }

   private:
    friend class BorrowFlag;
    Borrow(BorrowFlag* flag, bool exclusive) : flag_(flag), exclusive_(exclusive) {}
    BorrowFlag* flag_ = nullptr;
    bool exclusive_ = false;
  };

  // An empty Borrow when the buffer is already in use.
  Borrow try_exclusive() {
    int expected = 0;
    if (!state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire)) return {};
    return Borrow(this, true);
  }

  // An empty Borrow when the buffer is borrowed exclusively.
  Borrow try_shared() {
    int current = state_.load(std::memory_order_relaxed);
    do {
      if (current == kExclusive) return {};
    } while (!state_.compare_exchange_weak(current, current + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return Borrow(this, false);
  }

 private:
  static constexpr int kExclusive = -1;

  void release(bool exclusive) {
    if (exclusive) state_.store(0, std::memory_order_release);
    else state_.fetch_sub(1, std::memory_order_release);
  }

  std::atomic<int> state_{0};
};

}  // namespace kolve::shellext
