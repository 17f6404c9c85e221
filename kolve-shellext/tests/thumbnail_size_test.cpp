/*
 * Runs fit_thumbnail_size over a table of picture sizes and edge lengths and compares each result
 * with the exact size expected.
 */
#include "thumbnail_size.hpp"

#include <gtest/gtest.h>

namespace kolve::shellext {
namespace {

TEST(ThumbnailSize, ShrinksToFitButNeverEnlarges) {
  // The last rows guard the arithmetic: 4294967295 * 4294967295 needs 64 bits, and 2 * 256 /
  // 4294967295 truncates to 0, which has to come back as 1.
  const struct {
    PixelSize picture;
    std::uint32_t edge;
    PixelSize expected;
  } cases[] = {
      {{512, 256}, 256, {256, 128}},     {{512, 256}, 1024, {512, 256}},
      {{512, 256}, 512, {512, 256}},     {{256, 512}, 256, {128, 256}},
      {{1000, 1}, 96, {96, 1}},          {{1, 1000}, 96, {1, 96}},
      {{512, 171}, 100, {100, 33}},  // 171 * 100 / 512 = 33.4, truncated
      {{300, 200}, 0, {1, 1}},           {{4294967295u, 4294967295u}, 4294967295u, {4294967295u, 4294967295u}},
      {{4294967295u, 2}, 256, {256, 1}},
  };
  for (const auto& c : cases) {
    const PixelSize got = fit_thumbnail_size(c.picture, c.edge);
    EXPECT_EQ(got, c.expected) << c.picture.width << "x" << c.picture.height << " at " << c.edge << " gave "
                               << got.width << "x" << got.height;
  }
}

}  // namespace
}  // namespace kolve::shellext
