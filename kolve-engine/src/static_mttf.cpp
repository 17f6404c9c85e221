// Mean time to failure of a static tree: the integral of R(t) = 1 - Q(t).
//
// The reference figure is Simpson's rule with 2000 intervals over
// [0, 23 / lambda_min]. That grid is far too coarse when the rates are
// spread (an OR of rates 1 and 0.001 would give 3.83 instead of 0.999), so
// the integral is also computed by adaptive Gauss-Kronrod quadrature on
// geometrically growing segments, tail included; the Simpson figure is kept
// whenever it agrees with that to 1e-9 relative, else the adaptive one is
// the answer.
#include <cmath>
#include <limits>

#include "kolve/analysis_limits.hpp"
#include "kolve/build.hpp"
#include "kolve/static_measures.hpp"

namespace kolve {
namespace {

constexpr double kCertaintyTolerance = 1e-9;
constexpr double kAgreement = 1e-9;

class Reliability {
 public:
  Reliability(const Tree& tree, const Bdd& bdd)
      : tree_(tree), compact_(*bdd.manager, {bdd.root}), root_(compact_.local(bdd.root)) {}

  double operator()(double t) {
    throw_if_cancelled();
    compact_.evaluate(rate_probabilities_at(tree_.events, t), values_);
    return 1.0 - values_[root_];
  }
  const CompactBdd& compact() const { return compact_; }
  std::uint32_t root() const { return root_; }

 private:
  const Tree& tree_;
  CompactBdd compact_;
  std::uint32_t root_;
  std::vector<double> values_;
};

double simpson(Reliability& R, double lambda_min) {
  const double t_end = 23.0 / lambda_min;
  const double h = t_end / 2000.0;
  double s = R(0.0);
  s = s + R(t_end);
  for (int i = 1; i <= 1999; ++i) {
    const double t = static_cast<double>(i) * h;
    s = s + (i % 2 == 1 ? 4.0 : 2.0) * R(t);
  }
  return (h / 3.0) * s;
}

// Gauss-Kronrod 7-15 nodes and weights on [-1, 1].
constexpr double kXgk[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                            0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                            0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                            0.207784955007898467600689403773245, 0.000000000000000000000000000000000};
constexpr double kWgk[8] = {0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                            0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                            0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                            0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr double kWg[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                           0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

struct Estimate {
  double kronrod, error;
};

Estimate gauss_kronrod(Reliability& R, double a, double b) {
  const double c = 0.5 * (a + b), h = 0.5 * (b - a);
  const double fc = R(c);
  double k = fc * kWgk[7], g = fc * kWg[3];
  for (int j = 0; j < 7; ++j) {
    const double f1 = R(c - h * kXgk[j]), f2 = R(c + h * kXgk[j]);
    k += kWgk[j] * (f1 + f2);
    if (j % 2 == 1) g += kWg[j / 2] * (f1 + f2);
  }
  return {k * h, std::fabs((k - g) * h)};
}

double adaptive(Reliability& R, double a, double b, double tolerance, int depth) {
  const Estimate e = gauss_kronrod(R, a, b);
  if (e.error <= tolerance || depth >= 40) return e.kronrod;
  const double c = 0.5 * (a + b);
  return adaptive(R, a, c, 0.5 * tolerance, depth + 1) + adaptive(R, c, b, 0.5 * tolerance, depth + 1);
}

// The integral of R over [0, inf): segments [t/2, t] from 2^-60 t_end up to
// t_end, then doubling segments until they add nothing.
double accurate_integral(Reliability& R, double t_end) {
  constexpr int kSegments = 60;
  double rough = 0.0;
  for (int k = 0; k <= kSegments; ++k) {
    const double b = std::ldexp(t_end, -k), a = k == kSegments ? 0.0 : 0.5 * b;
    rough += gauss_kronrod(R, a, b).kronrod;
  }
  if (!(rough > 0.0)) return rough;
  const double tolerance = rough * 1e-13 / (kSegments + 1);
  double total = 0.0;
  for (int k = kSegments; k >= 0; --k) {
    const double b = std::ldexp(t_end, -k), a = k == kSegments ? 0.0 : 0.5 * b;
    total += adaptive(R, a, b, tolerance, 0);
  }
  for (double a = t_end; a < t_end * 1e6; a *= 2.0) {
    const double part = adaptive(R, a, 2.0 * a, tolerance, 0);
    total += part;
    if (part <= total * 1e-17) break;
  }
  return total;
}

}  // namespace

Mttf static_mttf(const Tree& tree, NodeBudget* budget) {
  for (const BasicEvent& e : tree.events) {
    if (!e.rate) return Mttf::not_applicable();
  }
  const Bdd bdd = build_bdd(tree, budget);
  return static_mttf(tree, bdd);
}

Mttf static_mttf(const Tree& tree, const Bdd& bdd) {
  for (const BasicEvent& e : tree.events) {
    if (!e.rate) return Mttf::not_applicable();
  }
  Reliability R(tree, bdd);
  ProbabilityVector q_inf;
  for (const BasicEvent& e : tree.events) q_inf.push_back(*e.rate > 0.0 ? 1.0 : 0.0);
  std::vector<double> values;
  R.compact().evaluate(q_inf, values);
  if (1.0 - values[R.root()] > kCertaintyTolerance) return Mttf::infinite();

  // The smallest positive rate among the events the top depends on; when it
  // depends on none (a top that always holds), among all events.
  const double inf = std::numeric_limits<double>::infinity();
  double lambda_min = inf, lambda_min_all = inf;
  for (std::uint32_t i = 0; i < tree.events.size(); ++i) {
    const double rate = *tree.events[i].rate;
    if (!(rate > 0.0)) continue;
    lambda_min_all = std::min(lambda_min_all, rate);
    if (R.compact().depends_on(i)) lambda_min = std::min(lambda_min, rate);
  }
  if (lambda_min == inf) lambda_min = lambda_min_all;
  if (lambda_min == inf) return Mttf::not_applicable();

  const double reference = simpson(R, lambda_min);
  const double accurate = accurate_integral(R, 23.0 / lambda_min);
  if (std::fabs(reference - accurate) <= kAgreement * std::fabs(accurate)) return Mttf::finite(reference);
  return Mttf::finite(accurate);
}

}  // namespace kolve
