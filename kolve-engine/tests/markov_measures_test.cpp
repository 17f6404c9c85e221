// Dynamic measures: closed forms, state limits, refusals and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kolve/analyze.hpp"
#include "markov_test_support.hpp"
#include "tree_builders.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;

// AND over `count` events (rate 1) plus an fdep whose trigger never fails, so
// the tree is dynamic while every subset of the events is reachable.
Tree free_and(int count) {
  std::vector<std::string> inputs;
  std::vector<BasicEvent> events;
  for (int i = 0; i < count; ++i) {
    inputs.push_back(numbered("e", i));
    // Rates differ from event to event: 1.00, 1.01, 1.02 and so on.
    events.push_back(rated(inputs.back(), 1.0 + 0.01 * i));
  }
  // A rate of 0 means the trigger cannot fire, so F never forces e0 down. For count = 12 that
  // leaves 2^12 = 4096 reachable combinations, with the top failed in only the last of them.
  events.push_back(rated("never", 0.0));
  return make_tree("T", {gate("T", GateKind::And, inputs), gate("F", GateKind::Fdep, {"never", "e0"})}, events, {},
                   1.0);
}

TEST(MarkovClosedForms, PandColdAndWarmSpare) {
  // With equal rates each order of failure is equally likely, so the expected value is half the
  // AND of both: (1 - e^-1)^2 / 2 = 0.19979.
  const Tree pand =
      make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {rated("A", 1.0), rated("B", 1.0)}, {}, 1.0);
  EXPECT_TRUE(near_relative(value_or_fail(ctmc_top_probability(pand)), 0.19978820044686, 1e-12));

  // The two rates must differ, because the closed forms below divide by b - a.
  const double a = 0.6, b = 1.7;
  for (double t : {0.5, 1.0, 3.0}) {
    SCOPED_TRACE(t);
    const Tree cold = make_tree("S", {gate("S", GateKind::Spare, {"A", "B"})}, {rated("A", a), rated("B", b)}, {}, t);
    // The standby cannot fail while it waits, so there are three states: both working, A failed,
    // both failed. A fourth state would mean B had been allowed to fail first.
    EXPECT_EQ(explore_or_fail(markov_model(cold), t, true).states.size(), 3u);
    const CurveSeries series = value_or_fail(ctmc_curve(cold, {t}));
    // Distribution of the sum of two exponential times, A's life and then B's. The density below
    // is its derivative in t.
    const double f = 1.0 - (b * std::exp(-a * t) - a * std::exp(-b * t)) / (b - a);
    const double density = a * b / (b - a) * (std::exp(-a * t) - std::exp(-b * t));
    EXPECT_TRUE(near_relative(series.unreliability[0], f, 1e-12));
    EXPECT_TRUE(near_relative((*series.density)[0], density, 1e-12));
    const Mttf mttf = value_or_fail(ctmc_mttf(cold));
    ASSERT_EQ(mttf.kind, MttfKind::Finite);
    EXPECT_TRUE(near_relative(mttf.value, 1.0 / a + 1.0 / b, 1e-12));
    // Compared with EXPECT_EQ, not within a tolerance: the single-point answer and the curve must
    // give the same double.
    EXPECT_EQ(value_or_fail(ctmc_top_probability(cold)), series.unreliability[0]);
  }

  for (double alpha : {0.0, 0.25, 1.0}) {
    SCOPED_TRACE(alpha);
    const Tree warm =
        make_tree("S", {gate("S", GateKind::Spare, {"A", "B"})}, {rated("A", a), rated("B", b, alpha)}, {}, 2.0);
    // Total rate out of the first state: A works at its full rate a, while the waiting B fails at
    // alpha * b.
    const double exit = a + alpha * b;
    // Mean wait for the first failure, plus the mean life of the survivor weighted by which unit
    // failed first. For alpha = 1 this is 1/2.3 + (0.6/2.3)/1.7 + (1.7/2.3)/0.6 = 1.820; for alpha
    // = 0 it reduces to 1/a + 1/b.
    const double expected = 1.0 / exit + (a / exit) / b + (alpha * b / exit) / a;
    const Mttf mttf = value_or_fail(ctmc_mttf(warm));
    ASSERT_EQ(mttf.kind, MttfKind::Finite);
    EXPECT_TRUE(near_relative(mttf.value, expected, 1e-12));
  }
}

TEST(MarkovLimits, ExactlyFourThousandNinetySixStates) {
  const Tree tree = free_and(12);
  const StateSpace space = explore_or_fail(markov_model(tree), 1.0, true);
  // The limit is inclusive: a chain of 4096 states is still explored, and the curve below is still
  // computed.
  EXPECT_EQ(space.states.size(), 4096u);
  EXPECT_TRUE(analyze_curve_engine(tree, 60).has_value());

  // One more state: Z may fail only after every other event (12 seq gates).
  Tree more = free_and(12);
  more.events.push_back(rated("Z", 1.0));
  // With Z under the AND, the state where all twelve events have failed no longer fails the top.
  // Exploration therefore goes on from it to state 4097.
  more.gates[0].inputs.push_back("Z");
  for (int i = 0; i < 12; ++i) more.gates.push_back(gate(numbered("S", i), GateKind::Seq, {numbered("e", i), "Z"}));
  auto explored = explore_states(markov_model(more), 1.0, true);
  ASSERT_TRUE(std::holds_alternative<ValidationError>(explored));
  EXPECT_EQ(std::get<ValidationError>(explored), ValidationError::too_many_states(StateLimit::States, 4096));
  // With the exact method requested, the curve must report the same state limit as its only
  // validation error.
  more.solve_method = SolveMethod::Exact;
  auto curve = analyze_curve_engine(more, 60);
  ASSERT_TRUE(curve.has_validation_errors());
  EXPECT_EQ(curve.validation_errors(), ValidationErrors{ValidationError::too_many_states(StateLimit::States, 4096)});
}

TEST(MarkovLimits, ModelsThatDoNotFitTheWordsAreRefused) {
  // Returns the refusal, or top_not_gate when exploration succeeds. No case below expects that
  // value, so a model that is accepted by mistake fails its comparison.
  auto refusal = [](const Tree& tree) {
    auto explored = explore_states(markov_model(tree), 1.0, true);
    return std::holds_alternative<ValidationError>(explored) ? std::get<ValidationError>(explored)
                                                             : ValidationError::top_not_gate();
  };
  // The 65 ids and events are shared: the later cases take prefixes of 2, 16 and 34, which keeps
  // the event count within its own limit so that another limit is the one reported.
  std::vector<BasicEvent> events;
  std::vector<std::string> ids;
  for (int i = 0; i < 65; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(rated(ids.back(), 1.0));
  }
  // 65 events under one OR.
  EXPECT_EQ(refusal(make_tree("T", {gate("T", GateKind::Or, ids), gate("F", GateKind::Fdep, {"e0", "e1"})}, events)),
            ValidationError::too_many_states(StateLimit::Events, 65));
  // 65 pand gates over 64 events.
  std::vector<BasicEvent> few(events.begin(), events.begin() + 2);
  // T starts without inputs and collects each pand's id in the loop. Every pand uses the same e0
  // and e1, so only the number of pands is excessive.
  std::vector<Gate> pands{gate("T", GateKind::Or, {})};
  for (int i = 0; i < 65; ++i) {
    pands.push_back(gate(numbered("p", i), GateKind::Pand, {"e0", "e1"}));
    pands[0].inputs.push_back(pands.back().id);
  }
  EXPECT_EQ(refusal(make_tree("T", pands, few)), ValidationError::too_many_states(StateLimit::Pands, 65));
  // 15 standbys in one spare gate.
  std::vector<std::string> units(ids.begin(), ids.begin() + 16);
  // Sixteen units are one primary and fifteen standbys, and the error carries the count of
  // standbys, not of units.
  std::vector<BasicEvent> sixteen(events.begin(), events.begin() + 16);
  EXPECT_EQ(refusal(make_tree("T", {gate("T", GateKind::Spare, units)}, sixteen)),
            ValidationError::too_many_states(StateLimit::Standbys, 15));
  // Dropping one unit leaves fourteen standbys, which is accepted. Cold units fail one after
  // another, so the chain has a state for each of 0 to 15 failures: 16 states.
  units.pop_back();
  sixteen.pop_back();
  EXPECT_EQ(explore_or_fail(markov_model(make_tree("T", {gate("T", GateKind::Spare, units)}, sixteen)), 1.0, true)
                .states.size(),
            16u);
  // 17 spare gates.
  std::vector<Gate> spares{gate("T", GateKind::Or, {})};
  for (int i = 0; i < 17; ++i) {
    // Each gate gets its own pair, e0 and e1, then e2 and e3, up to e32 and e33. No unit is
    // shared, and each gate has a single standby.
    spares.push_back(gate(numbered("s", i), GateKind::Spare, {ids[2 * i], ids[2 * i + 1]}));
    spares[0].inputs.push_back(spares.back().id);
  }
  EXPECT_EQ(refusal(make_tree("T", spares, std::vector<BasicEvent>(events.begin(), events.begin() + 34))),
            ValidationError::too_many_states(StateLimit::Spares, 17));
}

TEST(MarkovMeasures, MissingTaskTime) {
  Tree tree = make_tree("P", {gate("P", GateKind::Pand, {"A", "B"})}, {rated("A", 1.0), ev("B", 0.5)});
  const ValidationErrors missing{ValidationError::missing_task_time()};
  // An absent, a zero and a NaN task time all count as missing.
  for (std::optional<double> t : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{NAN}}) {
    tree.task_time = t;
    EXPECT_EQ(errors_of(ctmc_top_probability(tree)), missing);
    EXPECT_EQ(errors_of(ctmc_node_probabilities(tree)), missing);
    // The task time is required even though the grid holds only time 0.
    EXPECT_EQ(errors_of(ctmc_curve(tree, {0.0})), missing);
    // The missing rate takes precedence over the missing time: the answer is "not applicable", not
    // an error.
    EXPECT_EQ(value_or_fail(ctmc_mttf(tree)), Mttf::not_applicable());  // B has no rate
  }
  // Now both events have rates, and task_time still holds the NaN of the loop's last round, so the
  // mean reports the missing time as well.
  tree.events[1] = rated("B", 1.0);
  EXPECT_EQ(errors_of(ctmc_mttf(tree)), missing);
}

TEST(MarkovMeasures, TopFailedFromTheStartAndNeverFailing) {
  const Tree failed = make_tree("T", {gate("T", GateKind::Or, {"E"}), gate("F", GateKind::Fdep, {"E", "R"})},
                                {ev("E", 1.0), rated("R", 1.0)}, {}, 2.0);
  // E has probability 1, so the top has already failed in the initial state, and stopping at top
  // failure leaves that state alone with no transitions.
  const StateSpace one = explore_or_fail(markov_model(failed), 2.0, true);
  EXPECT_EQ(one.states.size(), 1u);
  EXPECT_TRUE(one.transitions.empty());
  // Without the stop, the chain goes on past top failure.
  const Tree and_more = make_tree("T", {gate("T", GateKind::Or, {"E"})}, {ev("E", 1.0), rated("R", 1.0)}, {}, 2.0);
  EXPECT_EQ(explore_or_fail(markov_model(and_more), 2.0, true).states.size(), 1u);
  // R can still fail after the top has, which adds the second state.
  EXPECT_EQ(explore_or_fail(markov_model(and_more), 2.0, false).states.size(), 2u);
  EXPECT_EQ(value_or_fail(ctmc_top_probability(failed)), 1.0);
  const CurveSeries series = value_or_fail(ctmc_curve(failed, {0.0, 1.0}));
  EXPECT_EQ(series.unreliability, (std::vector<double>{1.0, 1.0}));
  // Negative zero compares equal to positive zero, so this accepts a zero density of either sign.
  EXPECT_EQ(*series.density, (std::vector<double>{-0.0, -0.0}));

  // An fdep gate does not itself fail, so the AND above it cannot either, even once both A and B
  // are down. The probability must be exactly 0 and the mean infinite.
  const Tree never = make_tree("T", {gate("T", GateKind::And, {"A", "F"}), gate("F", GateKind::Fdep, {"A", "B"})},
                               {rated("A", 1.0), rated("B", 1.0)}, {}, 2.0);
  EXPECT_EQ(value_or_fail(ctmc_top_probability(never)), 0.0);
  EXPECT_EQ(value_or_fail(ctmc_mttf(never)), Mttf::infinite());
}

TEST(MarkovMeasures, CurveAtTimeZeroHasTheInitialDensity) {
  const Tree tree = make_tree("T", {gate("T", GateKind::Or, {"A", "P"}), gate("P", GateKind::Pand, {"B", "C"})},
                              {rated("A", 0.3), rated("B", 1.0), rated("C", 2.0)}, {}, 1.0);
  const CurveSeries series = value_or_fail(ctmc_curve(tree, {0.0}));
  EXPECT_EQ(series.unreliability[0], 0.0);
  // In the initial state only A can fail the top in one step, at rate 0.3. The pand needs B and
  // then C, so it adds nothing at time 0.
  EXPECT_EQ((*series.density)[0], 0.3);
}

TEST(MarkovMeasures, NodeProbabilities) {
  const Tree tree = make_tree("T",
                              {gate("T", GateKind::Or, {"A", "S"}), gate("F", GateKind::Fdep, {"A", "B"}),
                               gate("S", GateKind::Spare, {"B", "C"})},
                              {rated("A", 0.2), rated("B", 0.5), rated("C", 0.4, 0.5)}, {HouseEvent{"H", false}}, 1.5);
  const auto rows = value_or_fail(ctmc_node_probabilities(tree));
  // Rows come for T and S and then for the events, each group in tree order. The fdep gate F and
  // the house event H get none.
  ASSERT_EQ(rows.size(), 5u);
  const char* order[] = {"T", "S", "A", "B", "C"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].node_id, order[i]);
  EXPECT_NEAR(rows[0].prob, value_or_fail(ctmc_top_probability(tree)), 1e-13);
  // A is the trigger and nothing pulls it down, so its row is the plain exponential: 0.2 * 1.5 =
  // 0.3.
  EXPECT_TRUE(near_relative(rows[2].prob, 1.0 - std::exp(-0.3), 1e-12));

  // Too large before top failure, small when cut there: the top succeeds, the rows are empty.
  std::vector<std::string> ids;
  std::vector<BasicEvent> events;
  for (int i = 0; i < 13; ++i) {
    ids.push_back(numbered("e", i));
    events.push_back(rated(ids.back(), 1.0));
  }
  // The uncut chain has 3 * 2^11 = 6144 states, since e0 cannot be down with e1 still up, and that
  // exceeds 4096. Cut at top failure, the first failure ends it, at a total rate of 13.
  const Tree wide =
      make_tree("T", {gate("T", GateKind::Or, ids), gate("F", GateKind::Fdep, {"e0", "e1"})}, events, {}, 1.0);
  EXPECT_TRUE(near_relative(value_or_fail(ctmc_top_probability(wide)), 1.0 - std::exp(-13.0), 1e-12));
  EXPECT_TRUE(value_or_fail(ctmc_node_probabilities(wide)).empty());
}

// A pivot threshold relative to the chain's rates: tiny rates still give a
// finite mean.
TEST(MarkovMeasures, MttfWithSmallRates) {
  // Both rates lie below 1e-12, so a fixed pivot floor of that size would report an infinite mean
  // instead of 1 / l1 = 5e13.
  const double l1 = 2e-14, l2 = 3e-14;
  const Tree tree = make_tree("T", {gate("T", GateKind::And, {"A", "B"}), gate("F", GateKind::Fdep, {"A", "B"})},
                              {rated("A", l1), rated("B", l2)}, {}, 1.0);
  const Mttf mttf = value_or_fail(ctmc_mttf(tree));
  ASSERT_EQ(mttf.kind, MttfKind::Finite);
  // A pulls B down with it: the top fails with A, or with B then A.
  EXPECT_TRUE(near_relative(mttf.value, 1.0 / l1, 1e-12));
}

}  // namespace
}  // namespace kolve

namespace kolve {
namespace {

using namespace kolve::testing;

// The elimination exactly as written for a dense matrix, to hold the sparse
// solver to the same bits.
Mttf dense_reference_mttf(const StateSpace& space, int* swaps = nullptr) {
  // Solves for x[i], the mean time from working state i to top failure: exit rate times x[i],
  // minus each rate times the x of its target, equals 1. At least one state must not have failed
  // the top, because x[0] is the result.
  const std::size_t n = space.states.size();
  std::vector<std::int64_t> number(n, -1);
  std::size_t m = 0;
  // Only states with a working top get a row; -1 marks the others.
  for (std::size_t i = 0; i < n; ++i)
    if (!space.top_failed[i]) number[i] = static_cast<std::int64_t>(m++);
  std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
  std::vector<double> b(m, 1.0);
  for (const Transition& tr : space.transitions) {
    if (number[tr.from] < 0) continue;
    const std::size_t f = static_cast<std::size_t>(number[tr.from]);
    a[f][f] = a[f][f] + tr.rate;
    // A transition into top failure adds to the diagonal alone, as the remaining time there is 0.
    // Sums are taken in transition order, which matters when results are compared bit for bit.
    if (number[tr.to] >= 0) a[f][number[tr.to]] = a[f][number[tr.to]] - tr.rate;
  }
  const double threshold = 1e-12 * uniformization_rate(exit_rates(space));
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t pivot = c;
    // The strict comparison keeps the topmost row on a tie; another choice could change the
    // rounding.
    for (std::size_t r = c + 1; r < m; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // The separate test for zero is needed when all rates are 0: the threshold is then 0 as well,
    // and 0 < 0 would let a zero pivot through.
    if (std::fabs(a[pivot][c]) < threshold || a[pivot][c] == 0.0) return Mttf::infinite();
    if (swaps && pivot != c) ++*swaps;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (std::size_t r = c + 1; r < m; ++r) {
      const double f = a[r][c] / a[c][c];
      if (f == 0.0) continue;
      for (std::size_t k = c; k < m; ++k) a[r][k] = a[r][k] - a[c][k] * f;
      b[r] = b[r] - f * b[c];
    }
  }
  std::vector<double> x(m, 0.0);
  // Back substitution from the last row. The test happens before the decrement, so the unsigned
  // index reaches 0 without wrapping in the body.
  for (std::size_t i = m; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < m; ++k) s = s - a[i][k] * x[k];
    x[i] = s / a[i][i];
  }
  return Mttf::finite(x[0]);
}

TEST(MarkovMeasures, MttfSolverGivesTheDenseEliminationBitForBit) {
  for (const char* name : {"spare2", "spare3", "spare7", "fdep", "fdep6", "seq4", "voting4", "mcs"}) {
    SCOPED_TRACE(name);
    const Tree tree = load_dft(name, 1.0);
    const StateSpace space = explore_or_fail(markov_model(tree), 1.0, true);
    const Mttf mttf = value_or_fail(ctmc_mttf(tree));
    const Mttf dense = dense_reference_mttf(space);
    ASSERT_EQ(mttf.kind, dense.kind);
    EXPECT_EQ(mttf.value, dense.value);
  }
}

// Random acyclic chains numbered against their order, with rates far apart,
// so the elimination swaps rows and fills in.
TEST(MarkovMeasures, MttfSolverPivotsLikeTheDenseElimination) {
  // The fixed seed repeats the same chains on each run with a given standard library. Rates span
  // 10^-3 to 10^3.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> log_rate(-3.0, 3.0);
  int swapped_cases = 0;
  for (int round = 0; round < 40; ++round) {
    const std::uint32_t n = 30 + static_cast<std::uint32_t>(random() % 60);
    // A random order of the states; transitions only go forward in it.
    std::vector<std::uint32_t> rank(n);
    for (std::uint32_t i = 0; i < n; ++i) rank[i] = i;
    // State 0 keeps rank 0, so it stays the start of the order, and it is also row 0 of the
    // elimination, whose mean is returned.
    std::shuffle(rank.begin() + 1, rank.end(), random);
    StateSpace space;
    space.states.resize(n);
    space.top_failed.assign(n, false);
    // The last three ranks are the failed ones, for example 27, 28 and 29 when n is 30.
    for (std::uint32_t i = 0; i < n; ++i) space.top_failed[i] = rank[i] >= n - 3;
    for (std::uint32_t from = 0; from < n; ++from) {
      if (space.top_failed[from]) continue;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t to = static_cast<std::uint32_t>(random() % n);
        // Dropping steps to an equal or lower rank rules out cycles and self-loops. The same pair
        // may be drawn twice; its rates then add up.
        if (rank[to] <= rank[from]) continue;
        space.transitions.push_back({from, to, std::pow(10.0, log_rate(random))});
        space.transition_events.push_back(0);
      }
      // Always a way on, so most chains have a finite mean.
      for (std::uint32_t to = 0; to < n; ++to)
        if (rank[to] == rank[from] + 1) {
          // A working state has rank n - 4 at most, so a next rank exists, and following these
          // steps from any working state ends in top failure.
          space.transitions.push_back({from, to, std::pow(10.0, log_rate(random))});
          space.transition_events.push_back(1);
        }
    }
    const Mttf sparse = mean_time_to_top_failure(space);
    int swaps = 0;
    const Mttf dense = dense_reference_mttf(space, &swaps);
    ASSERT_EQ(sparse.kind, dense.kind) << round;
    EXPECT_EQ(sparse.value, dense.value) << round;
    if (swaps > 0) ++swapped_cases;
  }
  // Guards the test itself: if the chains seldom needed a row swap, the equality above would say
  // little about pivoting.
  EXPECT_GT(swapped_cases, 10);
}

}  // namespace
}  // namespace kolve
