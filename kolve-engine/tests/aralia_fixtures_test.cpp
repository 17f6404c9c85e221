// The reference trees of ../shared/fixtures/aralia against their published
// table: cut-set counts exactly, top probability to six significant digits,
// the over-limit trees rejected with too_many_cut_sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "kolve/analyze.hpp"
#include "mef_reader.hpp"

namespace kolve {
namespace {

// A row with cut_sets 0 is checked for its rejection alone, so its other two numbers are never
// compared: isp9601 lists 16768 path sets that no assertion reads.
struct FixtureRow {
  const char* name;
  std::uint64_t cut_sets;  // 0: over the limit
  double top_probability;
  std::int64_t path_sets;  // -1: not published
};

const FixtureRow kRows[] = {
    {"baobab2", 4805, 7.13018e-04, 540},  {"chinese", 392, 1.17058e-03, 14},     {"das9201", 14217, 1.34237e-02, 18051},
    {"das9202", 27778, 1.01154e-02, 19},  {"das9203", 16200, 1.34880e-03, -1},   {"das9205", 17280, 1.38408e-08, 6},
    {"das9206", 19518, 2.29687e-01, 742}, {"das9208", 8060, 1.30179e-02, -1},    {"das9209", 0, 1.05800e-13, -1},
    {"edf9205", 21308, 2.09351e-01, -1},  {"edfpa15r", 26549, 1.89750e-02, -1},  {"elf9601", 0, 9.66291e-02, -1},
    {"ftr10", 305, 4.48677e-01, 3168},    {"isp9601", 0, 5.71245e-02, 16768},    {"isp9603", 3434, 3.23326e-03, -1},
    {"isp9605", 5630, 1.37171e-05, 960},  {"isp9606", 1776, 5.43174e-02, 31232},
};

// One digit before the point and five after: 0.000713018 becomes "7.13018e-04". Both sides of the
// comparison pass through here, so they must agree as rounded text, not within a tolerance.
std::string six_digits(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.5e", v);
  return buffer;
}

std::string fixture_path(const char* name) { return std::string(KOLVE_FIXTURES_DIR) + "/aralia/" + name + ".xml"; }

class AraliaFixture : public ::testing::TestWithParam<FixtureRow> {};

// Each row is solved once per event order, and both must give the same table values. A failed
// ASSERT leaves the whole body, so a failure in file order skips the depth-first pass.
TEST_P(AraliaFixture, MatchesTheTableInBothEventOrders) {
  const FixtureRow row = GetParam();
  for (auto order : {testing::EventOrder::File, testing::EventOrder::DepthFirst}) {
    SCOPED_TRACE(order == testing::EventOrder::File ? "file order" : "depth-first order");
    const Tree tree = testing::read_mef_file(fixture_path(row.name), order);
    const auto result = analyze_tree_engine(tree);
    if (row.cut_sets == 0) {
      ASSERT_TRUE(result.has_validation_errors());
      // Must stop the test on a mismatch, because the next lines index element 0.
      ASSERT_EQ(result.validation_errors().size(), 1u);
      EXPECT_EQ(result.validation_errors()[0].kind, ValidationErrorKind::TooManyCutSets);
      EXPECT_GT(result.validation_errors()[0].count, 100000u);
      // Moves on to the other event order; a rejected tree has no value to read below.
      continue;
    }
    ASSERT_TRUE(result.has_value()) << (result.has_failure() ? result.failure().message : "validation errors");
    const TreeAnalysis& a = result.value();
    EXPECT_EQ(a.min_cut_sets.size(), row.cut_sets);
    if (row.path_sets >= 0) {
      EXPECT_EQ(static_cast<std::int64_t>(a.min_path_sets.size()), row.path_sets);
    }
    ASSERT_TRUE(a.quantitative);
    EXPECT_EQ(six_digits(a.quantitative->top_probability), six_digits(row.top_probability));
  }
}

// The row name becomes the test's suffix, so it must be unique and hold only letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Table, AraliaFixture, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolve
