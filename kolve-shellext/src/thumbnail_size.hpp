#pragma once
// The size a thumbnail is drawn at: shrunk to fit the requested edge length,
// never enlarged, never below one pixel.

#include <cstdint>

namespace kolve::shellext {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// `picture` must have both sides non-zero.
PixelSize fit_thumbnail_size(PixelSize picture, std::uint32_t edge);

}  // namespace kolve::shellext
