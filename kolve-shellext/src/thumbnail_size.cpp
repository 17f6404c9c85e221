/*
 * Scales both sides by one factor, the edge over the longer side capped at 1, and cuts the results
 * to whole pixels.
 */
#include "thumbnail_size.hpp"

#include <algorithm>
#include <cmath>

namespace kolve::shellext {
namespace {

std::uint32_t scaled_side(std::uint32_t side, double scale) {
  const double v = std::clamp(static_cast<double>(side) * scale, 0.0, 4294967295.0);
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::trunc(v)));
}

}  // namespace

// 512x320 at edge 128 gives scale 0.25 and 128x80; 1000x1 at edge 100 gives 100x0.1, whose short
// side is raised to 1.
PixelSize fit_thumbnail_size(PixelSize picture, std::uint32_t edge) {
  const double longer = static_cast<double>(std::max(picture.width, picture.height));
  const double scale = std::min(static_cast<double>(edge) / longer, 1.0);
  return PixelSize{scaled_side(picture.width, scale), scaled_side(picture.height, scale)};
}

}  // namespace kolve::shellext
