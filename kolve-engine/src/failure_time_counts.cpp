// Counts of Monte Carlo failure times in memory bounded by the curve's points
// and the horizon's bins, never by the number of trials.
#include "failure_time_counts.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "kolve/analysis_limits.hpp"

namespace kolve {

namespace {

// A bin keeps the sign, the exponent and the top 12 bits of the mantissa of
// a positive double: each is 2^-12 of its value wide.
constexpr int kDroppedBits = 52 - 12;
// Below 2^-40 of the horizon every time falls in the lowest bin.
constexpr double kLowestFraction = 0x1p-40;

// The bits of positive doubles rise with their value, so keys sort like the times and neighbouring
// bins have consecutive keys, 4096 to each power of two.
std::uint64_t key_of(double value) { return std::bit_cast<std::uint64_t>(value) >> kDroppedBits; }
double start_of(std::uint64_t key) { return std::bit_cast<double>(key << kDroppedBits); }

std::size_t bin_count(double horizon) {
  // Written as a negation so that NaN lands here too. Two bins remain: exact zeros and everything
  // else.
  if (!(horizon > 0.0) || !std::isfinite(horizon)) return 2;
  // Forty powers of two of 4096 keys each, plus the zero bin and the closing key, make 163842 bins
  // for an ordinary horizon.
  return static_cast<std::size_t>(key_of(horizon) - key_of(horizon * kLowestFraction)) + 2;
}

std::vector<double> sorted_finite(const std::vector<double>& times) {
  std::vector<double> sorted;
  sorted.reserve(times.size());
  for (double g : times) {
    // NaN has no place in the order that the sort and the binary searches rely on.
    if (!std::isnan(g)) sorted.push_back(g);
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

FailureTimeCounts::FailureTimeCounts(const std::vector<double>& times, double horizon) : horizon_(horizon) {
  const std::size_t bins = bin_count(horizon);
  const std::size_t points = times.size();
  const std::size_t bytes =
      bins * sizeof(std::uint32_t) + (points + 1) * sizeof(std::uint32_t) + 2 * points * sizeof(double);
  // Charged before anything is allocated, with NaN points counted as if they were kept.
  analysis_memory::charge(bytes);
  charged_ = bytes;
  try {
    times_ = times;
    sorted_points_ = sorted_finite(times);
    below_point_.assign(sorted_points_.size() + 1, 0);
    bins_.assign(bins, 0);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the charge is returned
    // here.
    analysis_memory::refund(charged_);
    throw;
  }
  if (bins > 2) lowest_key_ = key_of(horizon * kLowestFraction);
}

FailureTimeCounts::~FailureTimeCounts() { analysis_memory::refund(charged_); }

std::size_t FailureTimeCounts::bytes() const { return charged_; }

std::size_t FailureTimeCounts::bin_of(double time) const {
  if (!(time > 0.0)) return 0;
  if (bins_.size() <= 2) return 1;
  const std::uint64_t key = key_of(time);
  if (key <= lowest_key_) return 1;
  // The clamp puts times beyond the horizon in the last bin.
  return std::min<std::size_t>(static_cast<std::size_t>(key - lowest_key_) + 1, bins_.size() - 1);
}

// Reverses bin_of up to the bin's width by giving the bin's midpoint. The last bin is cut at the
// horizon, so no value exceeds it.
double FailureTimeCounts::bin_value(std::size_t bin) const {
  if (bin == 0) return 0.0;
  if (bins_.size() <= 2) return horizon_;
  const std::uint64_t key = lowest_key_ + (bin - 1);
  const double low = start_of(key);
  const double high = std::min(start_of(key + 1), horizon_);
  return high > low ? low + (high - low) / 2.0 : low;
}

void FailureTimeCounts::add(double time) {
  // The first point not below the time takes the count. With points 1, 2 and 3, a time of 2 goes
  // to entry 1, 2.5 to entry 2, and 4 to the entry past the last.
  const auto point = std::lower_bound(sorted_points_.begin(), sorted_points_.end(), time) - sorted_points_.begin();
  ++below_point_[static_cast<std::size_t>(point)];
  ++bins_[bin_of(time)];
  ++failures_;
  sum_ = sum_ + time;
  const double delta = time - mean_;
  mean_ += delta / static_cast<double>(failures_);
  // One factor uses the mean before the update and the other the mean after it, so these steps
  // cannot be swapped. Times 2 and 4 give mean 3 and squares_ 2 * (4 - 3) = 2.
  squares_ += delta * (time - mean_);
}

std::vector<double> FailureTimeCounts::unreliability(std::uint32_t trials) const {
  const double n = static_cast<double>(std::max<std::uint32_t>(trials, 1));
  std::vector<std::uint64_t> at_or_before(sorted_points_.size(), 0);
  std::uint64_t running = 0;
  for (std::size_t p = 0; p < sorted_points_.size(); ++p) {
    running += below_point_[p];
    // Running totals turn counts between points into counts up to each point: 1, 2, 0 become 1, 3,
    // 3.
    at_or_before[p] = running;
  }
  std::vector<double> result;
  result.reserve(times_.size());
  for (double g : times_) {
    if (std::isnan(g)) {
      result.push_back(static_cast<double>(failures_) / n);
      continue;
    }
    // Looked up again because results follow the caller's order of points, not the sorted one.
    // Repeated points all find the first of their equals, which is also where add counts.
    const auto p = std::lower_bound(sorted_points_.begin(), sorted_points_.end(), g) - sorted_points_.begin();
    result.push_back(static_cast<double>(at_or_before[static_cast<std::size_t>(p)]) / n);
  }
  return result;
}

double FailureTimeCounts::value_at_rank(std::uint64_t rank) const {
  std::uint64_t seen = 0;
  for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
    seen += bins_[bin];
    // Ranks start at 0. With bin counts 0, 2, 3, rank 1 falls in bin 1 and rank 2 in bin 2.
    if (seen > rank) return bin_value(bin);
  }
  return horizon_;
}

std::vector<double> FailureTimeCounts::density(std::uint32_t trials) const {
  const std::uint64_t m = failures_;
  if (m <= 1) return std::vector<double>(times_.size(), 0.0);
  const double md = static_cast<double>(m);
  const double sd = std::sqrt(squares_ / (md - 1.0));
  const auto at = [&](double fraction) {
    return value_at_rank(static_cast<std::uint64_t>(std::round(fraction * (md - 1.0))));
  };
  const double iqr = at(0.75) - at(0.25);
  // When the middle half of the times shares one bin the quartile range is zero, and the standard
  // deviation alone sets the bandwidth.
  const double spread = iqr > 0.0 ? std::fmin(sd, iqr / 1.34) : sd;
  const double h = std::pow(md, -0.2) * (0.9 * spread);
  // Identical times have no spread and end here, before the divisions by h.
  if (!(std::isfinite(h) && h > 0.0)) return std::vector<double>(times_.size(), 0.0);
  const double n = static_cast<double>(std::max<std::uint32_t>(trials, 1));
  // Dividing by the trials, not the failures, makes the area under the curve the fraction of
  // trials that failed.
  const double factor = 1.0 / ((h * 2.5066282746310002) * n);

  std::vector<double> density;
  density.reserve(times_.size());
  for (double g : times_) {
    throw_if_cancelled();
    double sum = -0.0;
    for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
      if (bins_[bin] == 0) continue;
      const double time = bin_value(bin);
      const double z1 = (g - time) / h;
      // The time mirrored at zero. It returns the kernel mass that would spill below zero, so at g
      // = 0 both terms are equal and the density doubles.
      const double z2 = (time + g) / h;
      sum = sum + static_cast<double>(bins_[bin]) * (std::exp((z2 * -0.5) * z2) + std::exp((z1 * -0.5) * z1));
    }
    density.push_back(factor * sum);
  }
  return density;
}

}  // namespace kolve
