#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kolve::commands {

// Replaces the file at `path` with `bytes` so that a failure leaves the old
// content whole: the bytes go to a new file in the same folder, which is
// flushed and renamed over the target. An existing target keeps its owner and
// permission bits; a symbolic link is followed and its destination replaced.
// A target that may not be written is refused as an in-place write would be.
// Written in place instead (as an editor would): devices and pipes, files
// with further hard links, files whose owner cannot be kept, and targets in a
// folder that allows no new file. Returns the system's error text on failure;
// a missing folder creates nothing.
std::optional<std::string> write_file_replacing(const std::string& path, std::string_view bytes);

// Creates or truncates the file and writes the bytes directly.
std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes);

// The system's text for an errno value.
std::string system_error_text(int error_number);

}  // namespace kolve::commands
