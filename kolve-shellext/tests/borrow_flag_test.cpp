/*
 * Checks BorrowFlag through the lifetime of its guards: an inner block ends the borrows before the
 * last expectation of each test.
 */
#include "borrow_flag.hpp"

#include <gtest/gtest.h>

namespace kolve::shellext {
namespace {

TEST(BorrowFlag, SharedBorrowsCoexistAndKeepExclusiveOut) {
  BorrowFlag flag;
  {
    auto a = flag.try_shared();
    auto b = flag.try_shared();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(flag.try_exclusive());
  }
  EXPECT_TRUE(flag.try_exclusive());
}

TEST(BorrowFlag, ExclusiveBorrowKeepsEveryoneOutUntilReleased) {
  BorrowFlag flag;
  {
    auto x = flag.try_exclusive();
    EXPECT_TRUE(x);
    EXPECT_FALSE(flag.try_shared());
    EXPECT_FALSE(flag.try_exclusive());
    // The borrow passes to `moved`: x turns false, yet the flag stays taken until the block ends.
    auto moved = std::move(x);
    EXPECT_FALSE(x);
    EXPECT_FALSE(flag.try_shared());
  }
  EXPECT_TRUE(flag.try_shared());
}

}  // namespace
}  // namespace kolve::shellext
