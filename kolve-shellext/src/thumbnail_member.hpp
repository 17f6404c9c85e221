#pragma once
// Finds the top-level "thumbnail" text of a project file without building the
// whole document in memory: the file is checked as one complete JSON value
// (UTF-8, no byte-order mark, nothing but white space after it) and only that
// one member is kept.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kolve::shellext {

// The value of the top-level member "thumbnail" when the bytes are one valid
// JSON object and that member is a string; none otherwise. When the member
// appears more than once, the last one counts.
std::optional<std::string> find_thumbnail_member(std::span<const std::uint8_t> file);

}  // namespace kolve::shellext
