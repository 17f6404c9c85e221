#pragma once
// The freedesktop thumbnailer's work: the embedded PNG of one project file,
// scaled to fit the requested size, written as a PNG file.

#include <cstdint>
#include <string>

namespace kolve::shellext {

// Files larger than this are not read: no real project comes near it.
inline constexpr std::uint64_t kMaxProjectFileBytes = 256ull * 1024 * 1024;

struct ThumbnailJob {
  std::string input;       // path of the project file
  std::string output;      // path of the PNG to write
  std::uint32_t size = 0;  // longest side wanted, in pixels (never enlarged)
};

// Empty on success; else the reason, and no output file was written (a
// partly written file is never left behind).
std::string write_thumbnail(const ThumbnailJob& job);

}  // namespace kolve::shellext
