/*
 * Names the hidden temporary files of a save, recognises them again and clears out the ones left
 * behind. The name builder and the matcher describe the same layout separately, so a change to one
 * needs the same change in the other. The sweep narrows down by name, then file kind, age and
 * lock, and unlinks only what passes all four.
 */
#include "commands/stale_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace kolve::commands {

namespace {
constexpr size_t kSuffixDigits = 16;
constexpr const char* kTemporaryEnd = ".tmp";

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
}  // namespace

std::string temporary_path_for(const std::string& folder, const std::string& name, unsigned long long suffix) {
  char digits[kSuffixDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", suffix);
  return folder + "/." + name + "." + digits + kTemporaryEnd;
}

bool is_temporary_of(const std::string& entry, const std::string& name) {
  const std::string end = kTemporaryEnd;
  // "." + name + "." + 16 hex + ".tmp"
  if (entry.size() != 1 + name.size() + 1 + kSuffixDigits + end.size()) return false;
  if (entry[0] != '.' || entry.compare(1, name.size(), name) != 0 || entry[1 + name.size()] != '.') return false;
  // For the name "a" the entry must have 1+1+1+16+4 = 23 characters, and the digits start at index
  // 3.
  const size_t digits = 2 + name.size();
  for (size_t i = 0; i < kSuffixDigits; ++i)
    if (!is_lower_hex(entry[digits + i])) return false;
  return entry.compare(digits + kSuffixDigits, end.size(), end) == 0;
}

int remove_stale_temporaries(const std::string& folder, const std::string& name, int min_age_seconds) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (!is_temporary_of(entry, name)) continue;
    const std::string path = folder + "/" + entry;
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // The lock comes last and never waits; the open descriptor holds it across the unlink.
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= min_age_seconds &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && ::unlink(path.c_str()) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace kolve::commands
