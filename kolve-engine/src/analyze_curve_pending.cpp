// The Monte Carlo curve until the Monte Carlo module is part of the engine: a
// clear error text, never a crash. Delete this file when monte_carlo_series
// is defined there.
#include "kolve/curve.hpp"

namespace kolve {

EngineResult<CurveSeries> monte_carlo_series(const Tree&, const std::vector<double>&) {
  return EngineFailure{kMonteCarloNotAvailable};
}

}  // namespace kolve
