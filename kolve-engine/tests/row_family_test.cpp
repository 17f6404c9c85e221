// Rows of a listed family held as codes of their words (one or two bytes)
// or as bits: whichever way they are held, the family reads, orders and is
// written as the plain lists of its sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "../src/row_family.hpp"
#include "kolve/results.hpp"

namespace kolve {
namespace {

struct Family {
  CutSetList sets;
  CutSetList::Lists plain;  // by size, then id by id
};

// `count` rows over `ids` (sorted, distinct), word w of each row drawn from
// `pool[w]` values (0: a fresh value every row).
Family make_family(const std::vector<std::string>& ids, std::size_t count, const std::vector<std::size_t>& pool,
                   std::uint32_t seed) {
  const std::size_t words = pool.size();
  std::mt19937_64 random(seed);
  const auto value = [&](std::size_t w) {
    std::uint64_t v = random() & random();  // about a quarter of the bits
    const std::size_t valid = std::min<std::size_t>(64, ids.size() - w * 64);
    if (valid < 64) v &= ~std::uint64_t{0} << (64 - valid);
    return v;
  };
  std::vector<std::vector<std::uint64_t>> values(words);
  for (std::size_t w = 0; w < words; ++w)
    for (std::size_t i = 0; i < pool[w]; ++i) values[w].push_back(value(w));
  RowFamily rows(words, count);
  Family out;
  std::vector<std::uint64_t> row(words);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t length = 0;
    std::vector<std::string> set;
    for (std::size_t w = 0; w < words; ++w) {
      row[w] = pool[w] == 0 ? value(w) : values[w][random() % pool[w]];
      length += static_cast<std::uint32_t>(__builtin_popcountll(row[w]));
      for (std::size_t b = 0; b < 64; ++b)
        if (row[w] >> (63 - b) & 1) set.push_back(ids[w * 64 + b]);
    }
    rows.add(row.data(), length);
    out.plain.push_back(set);
  }
  std::sort(out.plain.begin(), out.plain.end(), [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  out.sets = rows.finish(std::make_shared<const std::vector<std::string>>(ids));
  return out;
}

std::vector<std::string> sorted_ids(std::size_t n, std::size_t long_one = SIZE_MAX) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < n; ++i) ids.push_back("ev" + std::to_string((i * 37) % n));
  if (long_one < n) ids[long_one] += std::string(5000, 'x');
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::string dumped(const TreeAnalysis& a) {
  return tree_analysis_json(a).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TEST(RowFamily, CodedOrNotTheFamilyReadsAndIsWrittenAsItsPlainLists) {
  struct Case {
    const char* name;
    std::size_t ids;
    std::size_t count;
    std::vector<std::size_t> pool;
    std::size_t code_bytes;
    std::size_t long_id = SIZE_MAX;
  };
  const Case cases[] = {
      {"few values per word: one-byte codes", 500, 2000, {5, 1, 9, 2, 40, 3, 7, 11}, 1},
      {"a word of 300 values: two-byte codes", 256, 3000, {300, 4, 4, 280}, 2},
      {"a fresh word every row: bits", 256, 3000, {0, 4, 4, 4}, 0},
      {"a small family: bits", 200, 300, {3, 3, 3, 3}, 0},
      // Texts of the words' values too large to make (one id of 5000
      // bytes): written a byte at a time from the codes.
      {"coded, words written by bytes", 128, 4200, {200, 200}, 1, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Family f = make_family(sorted_ids(c.ids, c.long_id), c.count, c.pool, 7);
    EXPECT_EQ(f.sets.code_bytes(), c.code_bytes);
    ASSERT_EQ(f.sets.size(), f.plain.size());
    EXPECT_EQ(f.sets, f.plain);
    EXPECT_EQ(f.sets.lists(), f.plain);
    std::uint64_t total = 0;
    for (const auto& set : f.plain) total += set.size();
    EXPECT_EQ(f.sets.total_events(), total);
    TreeAnalysis a;
    a.min_path_sets = f.sets;
    a.min_cut_sets = {{"a"}, {"b", "c"}};
    const std::string expected = dumped(a);
    EXPECT_TRUE(write_tree_analysis(a) == expected);
    std::string streamed;
    write_tree_analysis(a, [&](std::string_view piece) { streamed.append(piece); });
    EXPECT_TRUE(streamed == expected);
  }
}

// A row's words read back the same whichever way it is held; the sets come
// by size, and of equal size the one holding the lowest position the other
// lacks first.
TEST(RowFamily, OrderAndWordsOfFewRows) {
  const std::vector<std::string> ids = sorted_ids(192);
  const std::uint64_t top = std::uint64_t{1} << 63;
  // Three words per row; 3000 copies of the last row make the family
  // large enough to be coded.
  const std::vector<std::vector<std::uint64_t>> rows = {{top >> 1, 0, 0}, {top, 0, 0}, {0, 0, top},
                                                        {top, top, 0},    {0, 1, 1},   {0, 0, 2}};
  for (const std::size_t copies : {std::size_t{0}, std::size_t{3000}}) {
    SCOPED_TRACE(copies);
    RowFamily family(3, rows.size() + copies);
    for (const auto& row : rows) {
      std::uint32_t length = 0;
      for (std::uint64_t w : row) length += static_cast<std::uint32_t>(__builtin_popcountll(w));
      family.add(row.data(), length);
    }
    for (std::size_t i = 0; i < copies; ++i) family.add(rows.back().data(), 1);
    const CutSetList sets = family.finish(std::make_shared<const std::vector<std::string>>(ids));
    EXPECT_EQ(sets.code_bytes(), copies > 0 ? 1u : 0u);
    // Sizes 1: positions 0, 1, 128, 190 (rows 1, 0, 2, 5); size 2: 0 and 64
    // before 127 and 191.
    const std::vector<std::vector<std::uint64_t>> expected = {{top, 0, 0}, {top >> 1, 0, 0}, {0, 0, top},
                                                              {0, 0, 2},   {top, top, 0},    {0, 1, 1}};
    ASSERT_EQ(sets.size(), rows.size() + copies);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::size_t k = i < 4 ? i : sets.size() - expected.size() + i;  // the copies come after set 3
      for (std::size_t w = 0; w < 3; ++w) EXPECT_EQ(sets.row_word(k, w), expected[i][w]) << k << " " << w;
    }
  }
}

}  // namespace
}  // namespace kolve
