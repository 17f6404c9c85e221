// The reference dynamic trees: every published F(t) and MTTF, and this
// system's own values where its rules differ from the publishing tool's.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <optional>

#include "kolve/analyze.hpp"
#include "kolve/curve.hpp"
#include "markov_test_support.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;

constexpr double kInfinite = std::numeric_limits<double>::infinity();

struct FixtureCase {
  const char* file;
  double t;
  double unreliability;
  std::optional<double> mttf;  // infinity = infinite MTTF; absent = not checked
};

// fdep3: the fdep gate under the AND never fails, so neither does the top.
// mutex: the seq gate's gate input is skipped, C (rate 0) never fails, so the
// top is OR(A, AND(B1, B2)) with rates 2, 4, 5.
// fdep6: the gate trigger fails with D or E (rate 6) and takes B and C with it.
const double kMutexF = 1.0 - std::exp(-2.0) * (std::exp(-4.0) + std::exp(-5.0) - std::exp(-9.0));
const double kMutexMttf = 1.0 / 6.0 + 1.0 / 7.0 - 1.0 / 11.0;
const double kFdep6Mttf = 2.0 / 7.0 - 1.0 / 8.0;

const FixtureCase kCases[] = {
    {"and", 2.0, 0.3995764009, 3.0},
    {"or", 1.0, 0.6321205588, 1.0},
    {"voting", 1.0, 0.4511883639, 5.0 / 3.0},
    {"voting2", 1.0, 0.8173164759, 10.0 / 17.0},
    {"voting4", 1.0, 0.693568287, 5.0 / 6.0},
    {"pand", 1.0, 0.05434443602, kInfinite},
    {"fdep2", 1.0, 0.3934693403, 2.0},
    {"fdep5", 1.0, 0.1548181217, 3.0},
    {"fdep", 1.0, 0.7768698399, 2.0 / 3.0},
    {"fdep6", 1.0, 0.9985116987, kFdep6Mttf},
    {"spare", 1.0, 0.1118530638, 46.0 / 13.0},
    {"spare2", 1.0, 0.2905027469, 43.0 / 23.0},
    {"spare3", 1.0, 0.4660673246, 14.0 / 11.0},
    {"spare6", 1.0, 0.4693712702, 7.0 / 5.0},
    {"spare7", 1.0, 0.06108774525, 551.0 / 150.0},
    {"seq", 1.0, 0.09020401043, 4.0},
    {"seq2", 1.0, 0.01438767797, 6.0},
    {"seq3", 1.0, 0.01438767797, 6.0},
    {"seq4", 1.0, 0.01438767797, 6.0},
    {"seq5", 1.0, 0.0, kInfinite},
    {"symmetry6", 1.0, 0.3421934224, 2804183.0 / 2042040.0},
    {"fdep3", 1.0, 0.0, kInfinite},
    {"mutex", 1.0, kMutexF, kMutexMttf},
};

// The published F values carry ten significant digits.
double published_tolerance(double value) {
  if (value == 0.0) return 0.0;
  const double digits = std::floor(std::log10(std::fabs(value)));
  return std::max(1e-9, 0.6 * std::pow(10.0, digits - 9.0) / std::fabs(value));
}

TEST(MarkovFixtures, EveryReferenceValue) {
  for (const FixtureCase& c : kCases) {
    SCOPED_TRACE(c.file);
    const Tree tree = load_dft(c.file, c.t);
    ASSERT_TRUE(validate(tree).empty());
    auto curve = analyze_curve_engine(tree, 1);
    ASSERT_TRUE(curve.has_value()) << (curve.has_failure() ? curve.failure().message : "errors");
    ASSERT_EQ(curve.value().size(), 2u);
    const double f = curve.value()[1].unreliability;
    if (c.unreliability == 0.0) EXPECT_LE(std::fabs(f), 1e-15) << f;
    else EXPECT_TRUE(near_relative(f, c.unreliability, published_tolerance(c.unreliability)));

    if (!c.mttf) continue;
    Mttf mttf;
    if (is_dynamic(tree)) {
      mttf = value_or_fail(ctmc_mttf(tree));
    } else {
      auto analysis = analyze_tree_engine(tree);
      ASSERT_TRUE(analysis.has_value());
      ASSERT_TRUE(analysis.value().quantitative);
      mttf = analysis.value().quantitative->mttf;
    }
    if (std::isinf(*c.mttf)) {
      EXPECT_EQ(mttf.kind, MttfKind::Infinite);
    } else {
      ASSERT_EQ(mttf.kind, MttfKind::Finite);
      EXPECT_TRUE(near_relative(mttf.value, *c.mttf, 1e-9));
    }
  }
}

// The dynamic top probability and the top gate's node probability agree with
// the curve's last point.
TEST(MarkovFixtures, TopProbabilityAndNodeRowsAgreeWithTheCurve) {
  for (const char* name : {"pand", "spare2", "fdep", "fdep6", "seq4", "mcs"}) {
    SCOPED_TRACE(name);
    const Tree tree = load_dft(name, 1.0);
    const double top = value_or_fail(ctmc_top_probability(tree));
    const CurveSeries series = value_or_fail(ctmc_curve(tree, {1.0}));
    EXPECT_EQ(top, series.unreliability[0]);
    const auto rows = value_or_fail(ctmc_node_probabilities(tree));
    if (rows.empty()) continue;  // the full chain may be too large
    for (const NodeProbability& row : rows) {
      if (row.node_id == tree.top) {
        EXPECT_NEAR(row.prob, top, 1e-12);
      }
    }
  }
}

TEST(MarkovFixtures, ReaderWritesGalileoDefaults) {
  const Tree tree = load_dft("spare");
  ASSERT_EQ(tree.events.size(), 2u);
  EXPECT_EQ(tree.top, "A");
  ASSERT_EQ(tree.gates.size(), 1u);
  EXPECT_EQ(tree.gates[0].gate.kind, GateKind::Spare);
  EXPECT_EQ(tree.events[1].dormancy, 0.3);
  const Tree fdep6 = load_dft("fdep6");
  for (const BasicEvent& e : fdep6.events) EXPECT_EQ(e.dormancy, 1.0) << e.id;  // absent dorm
  auto voting = read_galileo(
      "toplevel \"A\"; \"A\" 2of3 \"B\" \"C\" \"D\"; \"B\" lambda=1; \"C\" lambda=1; "
      "\"D\" lambda=2.0E-4;");
  ASSERT_TRUE(std::holds_alternative<Tree>(voting));
  EXPECT_EQ(std::get<Tree>(voting).gates[0].gate, GateType::of(GateKind::Vote, 2));
  EXPECT_EQ(std::get<Tree>(voting).events[2].rate, 2.0e-4);
  auto cold = read_galileo("toplevel \"A\"; \"A\" csp \"P\" \"S\"; \"P\" lambda=1; \"S\" lambda=1 dorm=0.5;");
  ASSERT_TRUE(std::holds_alternative<Tree>(cold));
  EXPECT_EQ(std::get<Tree>(cold).events[1].dormancy, 0.0);
  EXPECT_TRUE(std::holds_alternative<std::string>(read_galileo("\"A\" and \"B\";")));
  EXPECT_TRUE(std::holds_alternative<std::string>(read_galileo("toplevel \"A\"; \"B\" lambda=x;")));
}

}  // namespace
}  // namespace kolve
