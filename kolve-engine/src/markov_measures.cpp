// Exact measures of a dynamic tree on its Markov chain: top probability,
// node probabilities, unreliability curve with density, and MTTF.
#include <cmath>
#include <algorithm>

#include "kolve/analysis_limits.hpp"
#include "kolve/markov.hpp"
#include "markov_internal.hpp"

namespace kolve {

namespace {

ValidationErrors one_error(ValidationError error) { return ValidationErrors{std::move(error)}; }

// Runs a measure, turning the uniformization limit into its failure value.
template <class T, class F>
EngineResult<T> guarded(F&& body) {
  try {
    return body();
  } catch (const UniformizationLimitExceeded& e) {
    return EngineFailure{e.what(), true};
  }
}

// The task time when it is usable for the chain (present and > 0).
std::optional<double> usable_task_time(const Tree& tree) {
  if (tree.task_time && *tree.task_time > 0.0) return *tree.task_time;
  return std::nullopt;
}

struct Explored {
  std::optional<StateSpace> space;
  std::optional<ValidationError> error;
};

Explored explore(const Tree& tree, const CompiledTree& graph, double t, bool stop_at_top_failed) {
  const MarkovModel model = markov_model(tree, graph);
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

// Expected time from transient state 0 to absorption: Gaussian elimination
// with partial pivoting on A x = 1, where A is minus the generator on the
// transient states. A pivot below 1e-12 x (largest exit rate) means a
// transient state that cannot leave: the mean is infinite.
//
// The rows are kept sparse (sorted by column): an entry that is not stored
// is exactly zero, and every stored value is what the dense elimination
// gives it (0 - y is -y exactly, and y - 0 * f is y), so the pivots and the
// solution are the dense ones. Entries left of the column being eliminated
// are never read again and are dropped.
struct Entry {
  std::uint32_t col;
  double value;
};
using SparseRow = std::vector<Entry>;

}  // namespace

Mttf mean_time_to_top_failure(const StateSpace& space) {
  if (space.top_failed[space.initial]) return Mttf::finite(0.0);
  const std::size_t n = space.states.size();
  std::vector<std::int64_t> transient_number(n, -1);
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!space.top_failed[i]) transient_number[i] = static_cast<std::int64_t>(m++);

  std::vector<SparseRow> a(m);
  auto entry = [](SparseRow& row, std::uint32_t col) -> double& {
    for (Entry& e : row)
      if (e.col == col) return e.value;
    row.push_back({col, 0.0});
    return row.back().value;
  };
  for (const Transition& tr : space.transitions) {
    const std::int64_t from = transient_number[tr.from];
    if (from < 0) continue;
    SparseRow& row = a[from];
    double& diagonal = entry(row, static_cast<std::uint32_t>(from));
    diagonal = diagonal + tr.rate;
    const std::int64_t to = transient_number[tr.to];
    if (to >= 0) {
      double& off = entry(row, static_cast<std::uint32_t>(to));
      off = off - tr.rate;
    }
  }
  for (SparseRow& row : a)
    std::sort(row.begin(), row.end(), [](const Entry& x, const Entry& y) { return x.col < y.col; });
  std::vector<double> b(m, 1.0);
  const double threshold = 1e-12 * uniformization_rate(exit_rates(space));

  // lead[r]: column of the first stored entry of the row at position r (m
  // when none), kept beside the rows so the column scans stay contiguous.
  std::vector<std::size_t> lead(m);
  for (std::size_t r = 0; r < m; ++r) lead[r] = a[r].empty() ? m : a[r].front().col;
  auto value_at = [&](std::size_t r, std::size_t c) { return lead[r] == c ? a[r].front().value : 0.0; };

  SparseRow merged;
  for (std::size_t c = 0; c < m; ++c) {
    if ((c & 63) == 0) throw_if_cancelled();
    std::size_t pivot = c;
    double best = std::fabs(value_at(c, c));
    for (std::size_t r = c + 1; r < m; ++r) {
      if (lead[r] != c) continue;
      const double v = std::fabs(a[r].front().value);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (best < threshold || best == 0.0) return Mttf::infinite();
    if (pivot != c) {
      std::swap(a[c], a[pivot]);
      std::swap(b[c], b[pivot]);
      std::swap(lead[c], lead[pivot]);
    }
    const SparseRow& pivot_row = a[c];  // its first entry is column c
    const double pivot_value = pivot_row.front().value;
    for (std::size_t r = c + 1; r < m; ++r) {
      if (lead[r] != c) continue;
      SparseRow& row = a[r];
      const double f = row.front().value / pivot_value;
      if (f == 0.0) {
        row.erase(row.begin());
      } else {
        // row = row - pivot_row * f on the columns right of c.
        merged.clear();
        std::size_t i = 1, j = 1;
        while (i < row.size() || j < pivot_row.size()) {
          if (j == pivot_row.size() || (i < row.size() && row[i].col < pivot_row[j].col)) {
            merged.push_back(row[i++]);
          } else if (i == row.size() || pivot_row[j].col < row[i].col) {
            merged.push_back({pivot_row[j].col, 0.0 - pivot_row[j].value * f});
            ++j;
          } else {
            merged.push_back({row[i].col, row[i].value - pivot_row[j].value * f});
            ++i;
            ++j;
          }
        }
        row.swap(merged);
        b[r] = b[r] - f * b[c];
      }
      lead[r] = row.empty() ? m : row.front().col;
    }
  }
  std::vector<double> x(m, 0.0);
  for (std::size_t i = m; i-- > 0;) {
    const SparseRow& row = a[i];
    double s = b[i];
    for (std::size_t k = 1; k < row.size(); ++k) s = s - row[k].value * x[row[k].col];
    x[i] = s / row.front().value;
  }
  return Mttf::finite(x[static_cast<std::size_t>(transient_number[space.initial])]);
}

EngineResult<double> ctmc_top_probability(const Tree& tree, const CompiledTree& graph) {
  return guarded<double>([&]() -> EngineResult<double> {
    const auto t = usable_task_time(tree);
    if (!t) return one_error(ValidationError::missing_task_time());
    Explored explored = explore(tree, graph, *t, true);
    if (explored.error) return one_error(*explored.error);
    const std::vector<double> p = transient_probabilities(*explored.space, *t);
    return top_failed_sum(*explored.space, p);
  });
}

EngineResult<std::vector<NodeProbability>> ctmc_node_probabilities(const Tree& tree, const CompiledTree& graph) {
  return guarded<std::vector<NodeProbability>>([&]() -> EngineResult<std::vector<NodeProbability>> {
    const auto t = usable_task_time(tree);
    if (!t) return one_error(ValidationError::missing_task_time());
    const MarkovModel model = markov_model(tree, graph);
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
        if (node_failed(model, rows[r], space.states[i], values)) result[r].prob = result[r].prob + p[i];
    }
    return result;
  });
}

EngineResult<CurveSeries> ctmc_curve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times,
                                     CtmcCurveStats* stats) {
  return guarded<CurveSeries>([&]() -> EngineResult<CurveSeries> {
    const auto t = usable_task_time(tree);
    if (!t) return one_error(ValidationError::missing_task_time());
    Explored explored = explore(tree, graph, *t, true);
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
  });
}

EngineResult<CurveSeries> ctmc_curve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times) {
  return ctmc_curve(tree, graph, times, nullptr);
}

EngineResult<Mttf> ctmc_mttf(const Tree& tree, const CompiledTree& graph) {
  return guarded<Mttf>([&]() -> EngineResult<Mttf> {
    for (const BasicEvent& e : tree.events)
      if (!e.rate) return Mttf::not_applicable();
    const auto t = usable_task_time(tree);
    if (!t) return one_error(ValidationError::missing_task_time());
    Explored explored = explore(tree, graph, *t, true);
    if (explored.error) return one_error(*explored.error);
    const StateSpace& space = *explored.space;
    if (space.top_failed[space.initial]) return Mttf::finite(0.0);
    return mean_time_to_top_failure(space);
  });
}

template <class T>
bool markov_refused_for_monte_carlo(const EngineResult<T>& result) {
  if (result.has_failure()) return result.failure().stiff_chain;
  return result.has_validation_errors() && holds_too_many_states(result.validation_errors());
}
template bool markov_refused_for_monte_carlo(const EngineResult<double>&);
template bool markov_refused_for_monte_carlo(const EngineResult<CurveSeries>&);

bool holds_too_many_states(const ValidationErrors& errors) {
  for (const ValidationError& e : errors)
    if (e.kind == ValidationErrorKind::TooManyStates) return true;
  return false;
}

}  // namespace kolve
