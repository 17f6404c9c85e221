// The unreliability curve: its time grid, the static solver on the tree's
// BDD, and the Monte Carlo solver (montecarlo.hpp). analyze_curve_engine (analyze.hpp)
// picks the solver; the Markov solver is ctmc_curve (markov.hpp).
#pragma once

#include <cstdint>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

// Largest num_points the curve accepts; beyond it the points would not fit
// in memory (or n + 1 would overflow).
inline constexpr std::uint64_t kMaxCurveIntervals = 1'000'000;

// t_i = (i * T) / n for i = 0..n (n >= 1).
std::vector<double> time_grid(double t, std::uint64_t n);

// F(t) and f(t) of a static tree at one time, on its BDD.
struct CurveValue {
  double unreliability = 0.0;
  double density = 0.0;
};
CurveValue curve_point_values(const Tree& tree, const Bdd& bdd, double t);

// F and f of a static tree whose events all have a probability, at every
// time, on one BDD built on its graph (the density list is always present).
CurveSeries static_curve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times,
                         NodeBudget* budget = nullptr);

// The Monte Carlo curve of a validated tree on its graph, with mc_trials
// trials (200000 when absent or 0) and the fixed seed.
EngineResult<CurveSeries> monte_carlo_series(const Tree& tree, const CompiledTree& graph,
                                             const std::vector<double>& times);

}  // namespace kolve
