// Exact measures of a dynamic tree on its Markov chain: top probability,
// node probabilities, unreliability curve with density, and MTTF.
#include <cmath>
#include <memory>

#include "kolve/markov.hpp"
#include "markov_internal.hpp"

namespace kolve {

namespace {

CtmcErrors one_error(ValidationError error) { return CtmcErrors{std::move(error)}; }

// The task time when it is usable for the chain (present and > 0).
std::optional<double> usable_task_time(const Tree& tree) {
  if (tree.task_time && *tree.task_time > 0.0) return *tree.task_time;
  return std::nullopt;
}

struct Explored {
  std::optional<StateSpace> space;
  std::optional<ValidationError> error;
};

Explored explore(const Tree& tree, double t, bool stop_at_top_failed) {
  const MarkovModel model = markov_model(tree);
  auto result = explore_states(model, t, stop_at_top_failed);
  if (auto* error = std::get_if<ValidationError>(&result)) return {std::nullopt, *error};
  return {std::move(std::get<StateSpace>(result)), std::nullopt};
}

double top_failed_sum(const StateSpace& space, const std::vector<double>& p) {
  double sum = -0.0;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (space.top_failed[i]) sum = sum + p[i];
  return sum;
}

double first_entry_density(const StateSpace& space, const std::vector<double>& p) {
  double sum = -0.0;
  for (const Transition& tr : space.transitions)
    if (!space.top_failed[tr.from] && space.top_failed[tr.to]) sum = sum + tr.rate * p[tr.from];
  return sum;
}

// Expected time from transient state 0 to absorption, by Gaussian elimination
// with partial pivoting on the dense system A x = 1. A pivot below
// 1e-12 x (largest exit rate) means a transient state that cannot leave.
Mttf solve_mean_time(const StateSpace& space) {
  const std::size_t n = space.states.size();
  std::vector<std::int64_t> transient_number(n, -1);
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!space.top_failed[i]) transient_number[i] = static_cast<std::int64_t>(m++);

  std::vector<std::unique_ptr<double[]>> a(m);
  for (auto& row : a) row = std::make_unique<double[]>(m);  // zero-initialised
  std::vector<double> b(m, 1.0);
  for (const Transition& tr : space.transitions) {
    const std::int64_t from = transient_number[tr.from];
    if (from < 0) continue;
    a[from][from] = a[from][from] + tr.rate;
    const std::int64_t to = transient_number[tr.to];
    if (to >= 0) a[from][to] = a[from][to] - tr.rate;
  }
  const double threshold = 1e-12 * uniformization_rate(exit_rates(space));

  std::vector<std::size_t> nonzero;
  nonzero.reserve(m);
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t pivot = c;
    double best = std::fabs(a[c][c]);
    for (std::size_t r = c + 1; r < m; ++r) {
      const double v = std::fabs(a[r][c]);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (best < threshold || best == 0.0) return Mttf::infinite();
    if (pivot != c) {
      std::swap(a[c], a[pivot]);
      std::swap(b[c], b[pivot]);
    }
    // Only the non-zero entries of the pivot row change the rows below.
    nonzero.clear();
    const double* pivot_row = a[c].get();
    for (std::size_t k = c; k < m; ++k)
      if (pivot_row[k] != 0.0) nonzero.push_back(k);
    for (std::size_t r = c + 1; r < m; ++r) {
      double* row = a[r].get();
      const double f = row[c] / pivot_row[c];
      if (f == 0.0) continue;
      for (std::size_t k : nonzero) row[k] = row[k] - pivot_row[k] * f;
      b[r] = b[r] - f * b[c];
    }
  }
  std::vector<double> x(m, 0.0);
  for (std::size_t i = m; i-- > 0;) {
    const double* row = a[i].get();
    double s = b[i];
    for (std::size_t k = i + 1; k < m; ++k) s = s - row[k] * x[k];
    x[i] = s / row[i];
  }
  return Mttf::finite(x[0]);
}

}  // namespace

std::variant<double, CtmcErrors> ctmc_top_probability(const Tree& tree) {
  const auto t = usable_task_time(tree);
  if (!t) return one_error(ValidationError::missing_task_time());
  Explored explored = explore(tree, *t, true);
  if (explored.error) return one_error(*explored.error);
  const std::vector<double> p = transient_probabilities(*explored.space, *t);
  return top_failed_sum(*explored.space, p);
}

std::variant<std::vector<NodeProbability>, CtmcErrors> ctmc_node_probabilities(const Tree& tree) {
  const auto t = usable_task_time(tree);
  if (!t) return one_error(ValidationError::missing_task_time());
  const MarkovModel model = markov_model(tree);
  auto explored = explore_states(model, *t, false);
  if (auto* error = std::get_if<ValidationError>(&explored)) {
    if (error->kind == ValidationErrorKind::TooManyStates) return std::vector<NodeProbability>{};
    return one_error(*error);
  }
  const StateSpace& space = std::get<StateSpace>(explored);
  const std::vector<double> p = transient_probabilities(space, *t);

  std::vector<NodeRef> rows;
  std::vector<NodeProbability> result;
  for (std::uint32_t g = 0; g < tree.gates.size(); ++g) {
    if (tree.gates[g].gate.kind == GateKind::Fdep) continue;
    rows.push_back({NodeRef::Kind::Gate, g});
    result.push_back({tree.gates[g].id, -0.0});
  }
  for (std::uint32_t e = 0; e < tree.events.size(); ++e) {
    rows.push_back({NodeRef::Kind::Event, e});
    result.push_back({tree.events[e].id, -0.0});
  }
  std::vector<std::uint8_t> values;
  for (std::size_t i = 0; i < space.states.size(); ++i) {
    evaluate_gates(model, space.states[i], values);
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (node_failed(model, rows[r], space.states[i], values))
        result[r].prob = result[r].prob + p[i];
  }
  return result;
}

std::variant<CurveSeries, CtmcErrors> ctmc_curve(const Tree& tree, const std::vector<double>& times,
                                                 CtmcCurveStats* stats) {
  const auto t = usable_task_time(tree);
  if (!t) return one_error(ValidationError::missing_task_time());
  Explored explored = explore(tree, *t, true);
  if (explored.error) return one_error(*explored.error);
  const StateSpace& space = *explored.space;
  std::uint64_t steps = 0;
  const std::vector<std::vector<double>> pi = transient_series(space, times, &steps);
  if (stats) *stats = {space.states.size(), space.transitions.size(), steps};

  CurveSeries series;
  series.unreliability.reserve(times.size());
  std::vector<double> density;
  density.reserve(times.size());
  for (const std::vector<double>& p : pi) {
    series.unreliability.push_back(top_failed_sum(space, p));
    density.push_back(first_entry_density(space, p));
  }
  series.density = std::move(density);
  return series;
}

std::variant<CurveSeries, CtmcErrors> ctmc_curve(const Tree& tree,
                                                 const std::vector<double>& times) {
  return ctmc_curve(tree, times, nullptr);
}

std::variant<Mttf, CtmcErrors> ctmc_mttf(const Tree& tree) {
  for (const BasicEvent& e : tree.events)
    if (!e.rate) return Mttf::not_applicable();
  const auto t = usable_task_time(tree);
  if (!t) return one_error(ValidationError::missing_task_time());
  Explored explored = explore(tree, *t, true);
  if (explored.error) return one_error(*explored.error);
  const StateSpace& space = *explored.space;
  if (space.top_failed[space.initial]) return Mttf::finite(0.0);
  return solve_mean_time(space);
}

}  // namespace kolve
