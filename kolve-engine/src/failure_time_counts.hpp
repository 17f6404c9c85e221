// The failure times of a Monte Carlo curve, held as counts so that the
// memory does not grow with the trial count: exact counts between the
// curve's time points for the unreliability, and a fine histogram of the
// times (bins 2^-12 of their value wide, down to 2^-40 of the horizon) with
// the running mean and spread for the density.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolve {

class FailureTimeCounts {
 public:
  // Failure times lie in [0, horizon]; `times` are the curve's points.
  FailureTimeCounts(const std::vector<double>& times, double horizon);
  ~FailureTimeCounts();
  FailureTimeCounts(const FailureTimeCounts&) = delete;
  FailureTimeCounts& operator=(const FailureTimeCounts&) = delete;

  void add(double time);

  // Failures at or before each point of `times`, divided by N = max(trials, 1).
  std::vector<double> unreliability(std::uint32_t trials) const;
  // The reflected kernel density at each point of `times` (0 everywhere with
  // fewer than two failures or no usable bandwidth).
  std::vector<double> density(std::uint32_t trials) const;

  std::uint64_t failures() const { return failures_; }
  // The bytes the counts hold, charged to the analyses' memory budget while
  // they live.
  std::size_t bytes() const;

 private:
  double value_at_rank(std::uint64_t rank) const;
  double bin_value(std::size_t bin) const;
  std::size_t bin_of(double time) const;

  std::vector<double> times_;
  std::vector<double> sorted_points_;
  std::vector<std::uint32_t> below_point_;  // per sorted point, plus one past the last
  std::vector<std::uint32_t> bins_;         // bin 0 holds exact zeros
  std::uint64_t lowest_key_ = 0;
  double horizon_ = 0.0;
  std::uint64_t failures_ = 0;
  double sum_ = -0.0;
  double mean_ = 0.0;
  double squares_ = 0.0;  // running sum of squared deviations (Welford)
  std::size_t charged_ = 0;
};

}  // namespace kolve
