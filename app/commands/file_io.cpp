/*
 * Low-level file helpers on plain descriptors and paths: full writes and reads that survive short
 * transfers and EINTR, folder syncing, path splitting and a content digest. Errors come back as
 * errno values, and descriptors passed in stay open and belong to the caller. The only shared
 * state is the step hook.
 */
#include "commands/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace kolve::commands {

namespace {
std::atomic<SaveStepHook> save_step_hook{nullptr};
constexpr size_t kChunk = 1 << 20;
}  // namespace

void set_save_step_hook(SaveStepHook hook) { save_step_hook.store(hook); }

// The hook is loaded once, so a concurrent reset to null cannot slip in between the test and the
// call.
void notify_save_step(SaveStep step) {
  if (auto hook = save_step_hook.load()) hook(step);
}

int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, std::min(kChunk, bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take fewer bytes than asked: if 300 of 1000 go out, the next round starts at
    // byte 300 with 700 left.
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Leaves the descriptor's file position alone; each round writes at offset + done.
int pwrite_all(int fd, std::string_view bytes, long long offset, bool notify_chunks) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, std::min(kChunk, bytes.size() - done),
                         static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
    if (notify_chunks) notify_save_step(SaveStep::in_place_chunk_written);
  }
  return 0;
}

// Appends to `out` without clearing it; after an error it still holds what was read so far.
int read_to_end(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// Best effort: a folder that cannot be opened or synced is passed over silently.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// "/a/b.kol" gives "/a", "/b.kol" gives "/", and a bare "b.kol" gives ".", so the result can
// always be opened as a folder.
std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string content_digest(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen digits, zero-padded to a fixed width, plus the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace kolve::commands
