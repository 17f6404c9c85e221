// Listing a family of sets as names: each set's names in bytewise order, the
// sets by size and then name by name. Checked against a plain listing on
// the two ways the listing takes: few variables with distinct names (rows
// of bits) and many variables or shared names (sorted lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/mcs.hpp"

namespace kolve {
namespace {

// The minimal solutions of "one variable from each group", listed by
// cut_sets_as_names, and the sets themselves.
CutSetList listed(const std::vector<std::vector<std::uint32_t>>& groups, const std::vector<std::string>& names) {
  BddManager m;
  NodeId f = kTrue;
  for (const auto& group : groups) {
    NodeId any = kFalse;
    for (std::uint32_t v : group) any = m.apply(BddOp::Or, any, m.mk(v, kFalse, kTrue));
    f = m.apply(BddOp::And, f, any);
  }
  return cut_sets_as_names(m, minimal_solutions(m, f), names);
}

std::vector<std::vector<std::uint32_t>> one_from_each(const std::vector<std::vector<std::uint32_t>>& groups) {
  std::vector<std::vector<std::uint32_t>> sets{{}};
  for (const auto& group : groups) {
    std::vector<std::vector<std::uint32_t>> next;
    for (const auto& set : sets) {
      for (std::uint32_t v : group) {
        next.push_back(set);
        next.back().push_back(v);
      }
    }
    sets = std::move(next);
  }
  return sets;
}

CutSetList::Lists plainly(const std::vector<std::vector<std::uint32_t>>& sets, const std::vector<std::string>& names) {
  CutSetList::Lists out;
  for (const auto& set : sets) {
    std::vector<std::string> named;
    for (std::uint32_t v : set) named.push_back(names[v]);
    std::sort(named.begin(), named.end());
    out.push_back(named);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return out;
}

TEST(SetListing, OrdersNamesAndSetsLikeAPlainSort) {
  struct Case {
    std::uint32_t num_vars;
    std::size_t set_size;
    bool shared_names;
  };
  for (const Case c :
       {Case{70, 6, false}, Case{130, 40, false}, Case{700, 5, false}, Case{700, 60, false}, Case{90, 8, true}}) {
    SCOPED_TRACE(std::to_string(c.num_vars) + " variables, sets of " + std::to_string(c.set_size));
    // Names whose bytewise order differs from the variable order.
    std::vector<std::string> names;
    for (std::uint32_t v = 0; v < c.num_vars; ++v) names.push_back("e" + std::to_string((v * 37) % c.num_vars));
    // Group j offers two variables for j < 7 (128 sets), one otherwise.
    const std::uint32_t spacing = std::max<std::uint32_t>(1, c.num_vars / (2 * static_cast<std::uint32_t>(c.set_size)));
    std::vector<std::vector<std::uint32_t>> groups;
    for (std::uint32_t j = 0; j < c.set_size; ++j) {
      groups.push_back({2 * j * spacing});
      if (j < 7) groups.back().push_back((2 * j + 1) * spacing);
    }
    if (c.shared_names) names[0] = names[2 * spacing];  // two variables of two groups, one name
    const auto sets = one_from_each(groups);
    EXPECT_EQ(listed(groups, names), plainly(sets, names));
  }
}

// The family held as rows of bits and as runs of positions reads the same,
// and compares equal to the plain lists it was made from. Over 700
// variables, sets of 3 are held as runs and sets of 690 as rows (fewer bytes).
TEST(SetListing, RowsAndRunsHoldTheSameSets) {
  std::vector<std::string> names;
  for (std::uint32_t v = 0; v < 700; ++v) names.push_back("x" + std::to_string((v * 37) % 700));
  const std::vector<std::vector<std::uint32_t>> short_groups{{0, 1}, {350}, {699}};
  std::vector<std::vector<std::uint32_t>> long_groups;
  for (std::uint32_t v = 0; v < 690; ++v)
    long_groups.push_back(v < 3 ? std::vector<std::uint32_t>{v, 699 - v} : std::vector<std::uint32_t>{v});
  for (const auto& groups : {short_groups, long_groups}) {
    const CutSetList sets = listed(groups, names);
    const CutSetList::Lists plain = plainly(one_from_each(groups), names);
    EXPECT_EQ(sets, plain);
    EXPECT_EQ(sets.lists(), plain);
    ASSERT_EQ(sets.size(), plain.size());
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < sets.size(); ++k) {
      EXPECT_EQ(sets.ids(k), plain[k]);
      EXPECT_EQ(sets.set_size(k), plain[k].size());
      total += plain[k].size();
    }
    EXPECT_EQ(sets.total_events(), total);
    EXPECT_FALSE(sets == CutSetList(CutSetList::Lists(plain.begin(), plain.end() - 1)));
  }
  EXPECT_EQ(listed(long_groups, names).row_words(), 11u);
  EXPECT_EQ(listed(short_groups, names).row_words(), 0u);
}

// Sets that end in long common tails, which the listing makes once and
// copies: one tail under every set, and a distinct tail per set (more tails
// than are kept, so most are walked). Either way the plain lists. The
// family is made directly: variable i (i < 40) leads to the chain of its
// tail, whose variables come after all of them.
TEST(SetListing, LongCommonTailsListLikeAPlainSort) {
  std::vector<std::string> names;
  for (std::uint32_t v = 0; v < 800; ++v) names.push_back("t" + std::to_string((v * 37) % 800));
  std::vector<std::uint32_t> shared;
  for (std::uint32_t v = 100; v < 800; v += 3) shared.push_back(v);
  for (const bool one_tail : {true, false}) {
    SCOPED_TRACE(one_tail ? "one tail" : "a tail per set");
    BddManager m;
    std::vector<std::vector<std::uint32_t>> sets;
    NodeId family = kFalse;
    for (std::uint32_t i = 40; i-- > 0;) {
      std::vector<std::uint32_t> tail = shared;
      if (!one_tail) {
        tail.clear();
        for (std::uint32_t k = 0; k < 150; ++k) tail.push_back(40 + (i * 13 + k * 7) % 760);
        std::sort(tail.begin(), tail.end());
      }
      NodeId chain = kTrue;
      for (auto v = tail.rbegin(); v != tail.rend(); ++v) chain = m.mk(*v, kFalse, chain);
      family = m.mk(i, family, chain);
      std::vector<std::uint32_t> set{i};
      set.insert(set.end(), tail.begin(), tail.end());
      sets.push_back(set);
    }
    const CutSetList listed_sets = cut_sets_as_names(m, family, names);
    EXPECT_GT(listed_sets.row_words(), 0u);
    EXPECT_EQ(listed_sets, plainly(sets, names));
  }
}

TEST(SetListing, EmptyFamilyAndTheEmptySet) {
  BddManager m;
  EXPECT_TRUE(cut_sets_as_names(m, kFalse, {"a", "b"}).empty());
  EXPECT_EQ(cut_sets_as_names(m, kTrue, {"a", "b"}), CutSetList{{}});
  EXPECT_EQ(cut_sets_as_names(m, kTrue, {}), CutSetList{{}});
}

}  // namespace
}  // namespace kolve
