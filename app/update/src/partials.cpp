#include "kolve/update/partials.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <system_error>
#include <vector>

namespace kolve::update {
namespace {

constexpr std::string_view kMark = ".kolve-";
constexpr std::string_view kEnd = ".part";
constexpr size_t kTokenLength = 6;  // what mkostemps fills in for "XXXXXX"

std::string system_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool is_token_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the lock of a partial file without waiting; -1 when it cannot be
// opened or someone holds it.
int open_unheld(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool remove_if_stale(const std::string& path) {
  int fd = open_unheld(path);
  if (fd < 0) return false;
  struct stat held {
  }, named{};
  // Only a regular file of this user that is still the one at that name.
  bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
               ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
  bool removed = stale && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool is_directory(const std::string& path) { return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

}  // namespace

bool is_partial_name(std::string_view name) {
  const size_t tail = kMark.size() + kTokenLength + kEnd.size();
  if (name.size() <= tail || name.substr(name.size() - kEnd.size()) != kEnd) return false;
  std::string_view token = name.substr(name.size() - kEnd.size() - kTokenLength, kTokenLength);
  for (char c : token)
    if (!is_token_char(c)) return false;
  return name.substr(name.size() - tail, kMark.size()) == kMark;
}

size_t remove_stale_partials(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(dir))
    if (is_partial_name(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  size_t removed = 0;
  for (const auto& name : names)
    if (remove_if_stale(folder + "/" + name)) removed++;
  return removed;
}

size_t remove_stale_partials_everywhere() {
  std::set<std::string> folders;
  const char* home = g_get_home_dir();
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      configured && is_directory(configured))
    folders.insert(configured);
  if (home && *home && is_directory(std::string(home) + "/Downloads")) folders.insert(std::string(home) + "/Downloads");
  if (is_directory(g_get_tmp_dir())) folders.insert(g_get_tmp_dir());
  size_t removed = 0;
  for (const auto& folder : folders) removed += remove_stale_partials(folder);
  return removed;
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
  if (lock_fd_ >= 0) {
    if (!kept_) (void)::unlink(path_.c_str());
    ::close(lock_fd_);
  }
}

std::optional<std::string> PartialFile::create(const std::string& target) {
  // A sweep of another download may take a file between its creation and
  // its lock: then a fresh one is made.
  for (int attempt = 0; attempt < 8; attempt++) {
    std::string name = target + std::string(kMark) + std::string(kTokenLength, 'X') + std::string(kEnd);
    int fd = ::mkostemps(name.data(), static_cast<int>(kEnd.size()), O_CLOEXEC);
    if (fd < 0) return system_error_text(errno);
    (void)::fchmod(fd, 0644);
    int lock = open_unheld(name);
    struct stat written {
    }, locked{}, named{};
    if (lock >= 0 && ::fstat(fd, &written) == 0 && ::fstat(lock, &locked) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        same_file(written, locked) && same_file(written, named)) {
      path_ = std::move(name);
      fd_ = fd;
      lock_fd_ = lock;
      return std::nullopt;
    }
    if (lock >= 0) ::close(lock);
    ::close(fd);
  }
  return system_error_text(EAGAIN);
}

std::optional<std::string> PartialFile::write_all(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> PartialFile::close_file() {
  if (fd_ < 0) return std::nullopt;
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) return system_error_text(errno);
  return std::nullopt;
}

std::optional<std::string> PartialFile::keep_as(const std::string& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return system_error_text(errno);
  kept_ = true;
  return std::nullopt;
}

}  // namespace kolve::update
