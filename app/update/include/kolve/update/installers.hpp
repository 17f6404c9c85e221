#pragma once
// The installers this running program downloaded completely, with the
// identity of each file when its download ended; only these may be started.
#include <optional>
#include <string>

namespace kolve::update {

struct FileIdentity {
  unsigned long long device = 0, inode = 0, size = 0;
  long long mtime_sec = 0, mtime_nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at the path (links followed); none for a
// missing file, a folder or anything else.
std::optional<FileIdentity> regular_file_identity(const std::string& path);

void remember_download(const std::string& path, const FileIdentity& identity);

// True when the path is one that a download returned and the file there is
// still that same file.
bool is_own_download(const std::string& path);

}  // namespace kolve::update
