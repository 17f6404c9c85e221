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

// A table between one and four MiB has small pages, one past that huge
// ones: memory given back at every size, down to a part of a page, keeps
// the entries before it, and the table grows on from there.
TEST(FlatTable, GivesBackAndGrowsAcrossItsPageSizes) {
  for (const std::uint32_t count : {100000u, 200000u, 300000u, 400000u, 1000000u}) {
    FlatTable<Entry> table;
    for (std::uint32_t i = 0; i < count; ++i) table.push_back(Entry{i, ~i, i * 3});
    const std::uint32_t kept = count / 3 + 17;
    table.resize(kept);
    table.give_back_unused();
    table.resize(count, Entry{1, 2, 3});
    bool intact = true;
    for (std::uint32_t i = 0; i < count && intact; ++i) {
      const Entry& e = table[i];
      intact = i < kept ? e.a == i && e.b == ~i && e.c == i * 3 : e.a == 1 && e.b == 2 && e.c == 3;
    }
    EXPECT_TRUE(intact) << count;
    table.reserve(4 * count);  // on into huge pages from a small-page mapping
    EXPECT_EQ(table[kept - 1].a, kept - 1) << count;
    EXPECT_EQ(table[count - 1].c, 3u) << count;
  }
}

}  // namespace
}  // namespace kolve
