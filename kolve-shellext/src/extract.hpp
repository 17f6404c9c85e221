#pragma once
// Extracting the embedded PNG thumbnail from the bytes of a project file.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kolve::shellext {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The PNG bytes stored as the project file's top-level "thumbnail" (strict
// base64 of a PNG); none for anything else. Nothing is reported: a file
// without a usable thumbnail simply has none.
std::optional<std::vector<std::uint8_t>> extract_thumbnail_png(std::span<const std::uint8_t> file);

}  // namespace kolve::shellext
