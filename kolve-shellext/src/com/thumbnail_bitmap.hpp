#pragma once
// Decoding a PNG with the Windows Imaging Component and drawing it, shrunk to
// fit, into a top-down 32-bit DIB section with premultiplied alpha.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace kolve::shellext {

// On success *bitmap receives a new bitmap owned by the caller. Every WIC
// object is released before returning; on failure no bitmap is left behind.
HRESULT make_thumbnail_bitmap(const std::vector<std::uint8_t>& png, UINT edge, HBITMAP* bitmap);

}  // namespace kolve::shellext
