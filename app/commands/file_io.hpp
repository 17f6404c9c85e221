#pragma once
// Small POSIX helpers of the file commands. Each returns 0 or the errno of
// the failure.
#include <string>
#include <string_view>

namespace kolve::commands {

// Steps of a save that a test can stop at (see set_save_step_hook).
enum class SaveStep { temporary_written, journal_written, in_place_chunk_written, in_place_written };
using SaveStepHook = void (*)(SaveStep);
// Called at each step of a save; null (the default) calls nothing. Tests only.
void set_save_step_hook(SaveStepHook hook);
void notify_save_step(SaveStep step);

// Writes all bytes at the file position (write) or from `offset` (pwrite),
// in chunks of at most 1 MiB, calling the step hook after each chunk.
int write_all(int fd, std::string_view bytes);
int pwrite_all(int fd, std::string_view bytes, long long offset, bool notify_chunks = false);
// Reads from the current position to the end.
int read_to_end(int fd, std::string& out);
// Makes a rename or unlink in the folder durable.
void sync_folder(const std::string& folder);

std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

// 64-bit FNV-1a of the bytes, as 16 hex digits.
std::string content_digest(std::string_view bytes);

}  // namespace kolve::commands
