// analyze_curve_engine: validation, the time grid, the choice of solver and
// the assembly of the curve points; and the static solver on the BDD.
#include <cmath>

#include "kolve/build.hpp"
#include "kolve/checked_tree.hpp"
#include "kolve/curve.hpp"
#include "kolve/markov.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

// Computes a tree's unreliability, and its failure density where the solver gives one, on an even
// time grid from 0 to the task time. analyze_curve_engine checks the input, makes the grid and
// joins the solved series with it into points. In between, solve takes Monte Carlo on request, the
// BDD for a static tree and the Markov chain for a dynamic one. static_curve builds its diagram
// once and evaluates it anew at each time.
constexpr const char* kTooManyPoints = "曲线点数过多（上限 1000000 个区间）";

// fall_back is set only under Auto: a chain asked for by name reports its own refusal, and
// failures other than a refusal for Monte Carlo are returned either way.
EngineResult<CurveSeries> markov_series(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times,
                                        bool fall_back) {
  EngineResult<CurveSeries> result = ctmc_curve(tree, graph, times);
  if (fall_back && markov_refused_for_monte_carlo(result)) return monte_carlo_series(tree, graph, times);
  return result;
}

EngineResult<CurveSeries> solve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times,
                                const EngineSettings& settings) {
  const SolveMethod method = tree.solve_method.value_or(SolveMethod::Auto);
  if (method == SolveMethod::MonteCarlo) return monte_carlo_series(tree, graph, times);
  if (!is_dynamic(tree)) {
    NodeBudget budget = node_budget(settings);
    // The curve is a function of the tree alone: the diagram in the order
    // chosen from its structure gives it up to rounding.
    const std::vector<std::uint32_t> order = structural_event_order(graph);
    // Tree and graph must take the same order, since static_curve reads event i of the tree as
    // variable i of the diagram.
    return static_curve(with_event_order(tree, order), with_event_order(graph, order), times, &budget);
  }
  return markov_series(tree, graph, times, method == SolveMethod::Auto);
}

}  // namespace

// n intervals give n + 1 times: t = 10 and n = 4 give 0, 2.5, 5, 7.5, 10. n must be at least 1, as
// 0 / 0 is NaN. Computing each time from i keeps rounding from piling up.
std::vector<double> time_grid(double t, std::uint64_t n) {
  std::vector<double> times;
  times.reserve(n + 1);
  for (std::uint64_t i = 0; i <= n; ++i) times.push_back((static_cast<double>(i) * t) / static_cast<double>(n));
  return times;
}

CurveValue curve_point_values(const Tree& tree, const Bdd& bdd, double t) {
  const ProbabilityVector q = event_probabilities_at(tree.events, t);
  CurveValue value;
  double density = 0.0;
  for (std::uint32_t i = 0; i < tree.events.size(); ++i) {
    const std::optional<double>& rate = tree.events[i].rate;
    // Written as a negated comparison so that a NaN rate is skipped too.
    if (!rate || !(*rate > 0.0)) continue;
    const auto [p1, p0] = conditional_probabilities(bdd, bdd.root, q, i);
    // The chain rule: p1 - p0 is the top's change with event i's probability, and rate * exp(-rate
    // * t) is the derivative of 1 - exp(-rate * t). A lone event of rate 0.1 gives 0.1 at t = 0.
    density = density + ((p1 - p0) * *rate) * std::exp((-*rate) * t);
  }
  value.density = density;
  value.unreliability = probability(bdd, bdd.root, q);
  return value;
}

CurveSeries static_curve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times,
                         NodeBudget* budget) {
  const Bdd bdd = build_bdd(tree, graph, budget);
  // The compact form evaluates the diagram as a loop and gives what
  // probability and conditional_probabilities give, bit for bit.
  CompactBdd compact(*bdd.manager, {bdd.root});
  // The compact form has its own numbering, so the root's id is translated before it indexes base.
  const std::uint32_t root = compact.local(bdd.root);
  CurveSeries series;
  std::vector<double> density;
  series.unreliability.reserve(times.size());
  density.reserve(times.size());
  std::vector<double> base;
  for (double t : times) {
    // The polls in mk end once the diagram is built, so each time point polls here.
    throw_if_cancelled();
    const ProbabilityVector q = event_probabilities_at(tree.events, t);
    compact.evaluate(q, base);
    // Needs the values evaluate has just put into base, and must run again for each time before
    // conditional is called.
    compact.start_sweep(base);
    double f = 0.0;
    for (std::uint32_t i = 0; i < tree.events.size(); ++i) {
      const std::optional<double>& rate = tree.events[i].rate;
      if (!rate || !(*rate > 0.0)) continue;
      const auto [p1, p0] = compact.conditional(q, i, root);
      f = f + ((p1 - p0) * *rate) * std::exp((-*rate) * t);
    }
    series.unreliability.push_back(base[root]);
    density.push_back(f);
  }
  series.density = std::move(density);
  return series;
}

EngineResult<std::vector<CurvePoint>> analyze_curve_engine(const Tree& tree, std::uint64_t num_points,
                                                           const EngineSettings& settings) {
  const CancelScope cancel(settings.cancel);
  try {
    CheckedTree checked = check_tree(tree);
    if (!checked.errors.empty()) return std::move(checked.errors);
    if (!tree.task_time || !(*tree.task_time > 0.0)) return ValidationErrors{ValidationError::missing_task_time()};
    // Missing probabilities give an empty curve, not an error, but only after the task time has
    // passed its check.
    if (!find_missing_prob_events(tree.events).empty()) return std::vector<CurvePoint>{};
    // Zero becomes one interval, which also keeps time_grid from dividing by zero.
    const std::uint64_t n = num_points == 0 ? 1 : num_points;
    // Checked before the grid is allocated.
    if (n > kMaxCurveIntervals) return EngineFailure{kTooManyPoints};
    const std::vector<double> times = time_grid(*tree.task_time, n);

    EngineResult<CurveSeries> solved = solve(tree, checked.graph, times, settings);
    if (solved.has_validation_errors()) return solved.validation_errors();
    if (solved.has_failure()) return solved.failure();
    const CurveSeries& series = solved.value();
    std::vector<CurvePoint> points;
    const std::size_t count = std::min(times.size(), series.unreliability.size());
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      CurvePoint p{times[i], series.unreliability[i], std::nullopt};
      if (series.density && i < series.density->size()) p.density = (*series.density)[i];
      points.push_back(p);
    }
    return points;
  } catch (...) {
    return failure_from_current_exception();
  }
}

}  // namespace kolve
