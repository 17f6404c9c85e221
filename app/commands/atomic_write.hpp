#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kolve::commands {

// Replaces the file at `path` with `bytes` so that a failure leaves the old
// content whole: the bytes go to a new file in the same folder, which is
// flushed and renamed over the target. An existing target keeps its
// permission bits (and owner, where allowed); a symbolic link is followed and
// its destination replaced. A target that may not be written is refused as an
// in-place write would be. When the folder does not allow a new file but the
// target itself is writable, the target is written in place instead.
// Returns the system's error text on failure; a missing folder creates nothing.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes);

// Creates or truncates the file and writes the bytes directly.
std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace kolve::commands
