/*
 * Chains the JSON member search and the strict base64 decoder, then checks the signature; the
 * first step that fails gives none.
 */
#include "extract.hpp"

#include <algorithm>

#include "base64_strict.hpp"
#include "thumbnail_member.hpp"

namespace kolve::shellext {

std::optional<std::vector<std::uint8_t>> extract_thumbnail_png(std::span<const std::uint8_t> file) {
  const auto text = find_thumbnail_member(file);
  if (!text) return std::nullopt;
  auto png = decode_base64_strict(*text);
  // The size test must come first, since std::equal reads eight bytes from png->begin().
  if (!png || png->size() < kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), png->begin()))
    return std::nullopt;
  return png;
}

}  // namespace kolve::shellext
