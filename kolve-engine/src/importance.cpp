// Birnbaum importance by one top-down pass of derivatives over the diagram.
#include "kolve/importance.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kolve/analysis_limits.hpp"
#include "kolve/engine_error.hpp"

namespace kolve {

namespace {

// P(f) - P(g) for local nodes g <= f (as functions), as a sum of products:
// split on the top variable, p * (f1 - g1) + (1 - p) * (f0 - g0), down to
// pairs whose difference is a single probability. Memoised by pair; gives up
// (returns false) past `max_pairs` pairs, leaving the caller its estimate.
class ExactDifference {
 public:
  ExactDifference(const CompactBdd& compact, const ProbabilityVector& q, const std::vector<double>& p,
                  const std::vector<double>& not_p, std::size_t max_pairs)
      : c_(compact), q_(q), p_(p), not_p_(not_p), max_pairs_(max_pairs) {}

  bool difference(std::uint32_t f, std::uint32_t g, double& out) {
    try {
      out = rec(f, g);
      return true;
    } catch (const GaveUp&) {
      return false;
    }
  }

 private:
  struct GaveUp {};

  double rec(std::uint32_t f, std::uint32_t g) {
    if (f == g) return 0.0;
    if (g == 0) return p_[f];
    if (f == 1) return not_p_[g];
    if (f == 0 || g == 1) return 0.0;  // not g <= f: cannot happen on a monotone function
    const std::uint64_t key = std::uint64_t{f} << 32 | g;
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    if (memo_.size() >= max_pairs_) throw GaveUp{};
    if ((memo_.size() & 0xFFF) == 0) throw_if_cancelled();
    const std::uint32_t vf = c_.var_at(f), vg = c_.var_at(g);
    const std::uint32_t v = std::min(vf, vg);
    const std::uint32_t f0 = vf == v ? c_.lo_at(f) : f, f1 = vf == v ? c_.hi_at(f) : f;
    const std::uint32_t g0 = vg == v ? c_.lo_at(g) : g, g1 = vg == v ? c_.hi_at(g) : g;
    const double p = q_[v];
    const double low = rec(f0, g0);
    const double high = rec(f1, g1);
    const double d = high * p + low * (1.0 - p);
    memo_.emplace(key, d);
    return d;
  }

  const CompactBdd& c_;
  const ProbabilityVector& q_;
  const std::vector<double>& p_;
  const std::vector<double>& not_p_;
  std::size_t max_pairs_;
  std::unordered_map<std::uint64_t, double> memo_;
};

}  // namespace

std::vector<double> birnbaum_by_variable(const CompactBdd& compact, const ProbabilityVector& q,
                                         const std::vector<double>& base, std::uint32_t node, std::size_t variables) {
  if (base.size() != compact.size()) throw InternalError("导数须先求各节点概率");
  std::vector<double> birnbaum(variables, 0.0);
  if (node < 2) return birnbaum;
  const std::size_t n = compact.size();
  // The probability that each node's function is false, computed as its own
  // sum of products (1 - P would lose every digit where P is close to 1).
  std::vector<double> not_p(n);
  not_p[0] = 1.0;
  not_p[1] = 0.0;
  for (std::uint32_t k = 2; k < n; ++k) {
    const double p = q[compact.var_at(k)];
    not_p[k] = not_p[compact.hi_at(k)] * p + not_p[compact.lo_at(k)] * (1.0 - p);
  }
  // The exact differences share one memo, bounded by a few passes' worth of
  // pairs; past it a node keeps the estimate (clamped at 0).
  ExactDifference exact(compact, q, base, not_p, 4 * n + (std::size_t{1} << 20));
  std::vector<double> reach(n, 0.0);
  reach[node] = 1.0;
  for (std::uint32_t k = node + 1; k-- > 2;) {
    const double r = reach[k];
    if (r == 0.0) continue;
    if ((k & 0xFFFF) == 0) throw_if_cancelled();
    const std::uint32_t v = compact.var_at(k), h = compact.hi_at(k), l = compact.lo_at(k);
    if (v >= variables) throw InternalError("导数变量超出事件表");
    const double p = q[v];
    reach[h] += r * p;
    reach[l] += r * (1.0 - p);
    // P(hi) - P(lo) = Q(lo) - Q(hi): the form with the smaller operands
    // loses the fewest digits.
    const bool by_true = base[h] <= not_p[l];
    const double larger = by_true ? base[h] : not_p[l];
    double d = by_true ? base[h] - base[l] : not_p[l] - not_p[h];
    if (!(d > larger * 0x1p-26)) {
      double precise;
      d = exact.difference(h, l, precise) ? precise : std::max(d, 0.0);
    }
    birnbaum[v] += r * d;
  }
  for (double& b : birnbaum) b = std::clamp(b, 0.0, 1.0);
  return birnbaum;
}

}  // namespace kolve
