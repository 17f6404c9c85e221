#include "kolve/update/installers.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>

namespace kolve::update {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::map<std::string, FileIdentity>& table() {
  static std::map<std::string, FileIdentity> t;
  return t;
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileIdentity id;
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  id.size = static_cast<unsigned long long>(st.st_size);
  id.mtime_sec = static_cast<long long>(st.st_mtim.tv_sec);
  id.mtime_nsec = static_cast<long long>(st.st_mtim.tv_nsec);
  return id;
}

void remember_download(const std::string& path, const FileIdentity& identity) {
  std::lock_guard<std::mutex> guard(lock());
  table()[path] = identity;
}

bool is_own_download(const std::string& path) {
  std::optional<FileIdentity> recorded;
  {
    std::lock_guard<std::mutex> guard(lock());
    auto it = table().find(path);
    if (it != table().end()) recorded = it->second;
  }
  if (!recorded) return false;
  auto now = regular_file_identity(path);
  return now && *now == *recorded;
}

}  // namespace kolve::update
