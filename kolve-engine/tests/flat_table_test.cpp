// The diagrams' flat tables keep their entries as they grow from the heap
// into mappings of their own and on (pages moved, not copied), shrink, give
// memory back and move.
#include <gtest/gtest.h>

#include <cstdint>

#include "kolve/flat_table.hpp"

namespace kolve {
namespace {

struct Entry {
  std::uint32_t a, b, c;
};

TEST(FlatTable, KeepsItsEntriesThroughGrowthShrinkingAndGivingBack) {
  FlatTable<Entry> table;
  EXPECT_TRUE(table.empty());
  // 12-byte entries: from the heap past one MiB, then 3, 6, 12 MiB.
  constexpr std::uint32_t kCount = 1u << 20;
  for (std::uint32_t i = 0; i < kCount; ++i) table.push_back(Entry{i, ~i, i * 7});
  ASSERT_EQ(table.size(), kCount);
  const auto intact = [&](std::uint32_t upto) {
    for (std::uint32_t i = 0; i < upto; ++i) {
      const Entry& e = table[i];
      if (e.a != i || e.b != ~i || e.c != i * 7) return false;
    }
    return true;
  };
  EXPECT_TRUE(intact(kCount));
  table.reserve(3 * kCount);  // past a doubling, in one step
  EXPECT_TRUE(intact(kCount));

  table.resize(1000);
  table.give_back_unused();
  EXPECT_EQ(table.size(), 1000u);
  EXPECT_TRUE(intact(1000));
  table.resize(3000, Entry{1, 2, 3});  // the room given back is used again
  EXPECT_TRUE(intact(1000));
  EXPECT_EQ(table[2999].c, 3u);

  FlatTable<Entry> moved(std::move(table));
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(moved.size(), 3000u);
  EXPECT_EQ(moved[999].a, 999u);
  moved.assign(5, Entry{4, 5, 6});
  EXPECT_EQ(moved.size(), 5u);
  EXPECT_EQ(moved[4].b, 5u);
  moved.release();
  EXPECT_TRUE(moved.empty());
  moved.push_back(Entry{8, 9, 10});
  EXPECT_EQ(moved[0].c, 10u);
}

}  // namespace
}  // namespace kolve
