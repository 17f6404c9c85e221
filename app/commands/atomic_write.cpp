#include "commands/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

namespace kolve::commands {

std::string system_error_text(int error_number) {
  return std::system_category().message(error_number);
}

namespace {

// Writes all bytes; returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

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

// Follows symbolic links so the link stays and its destination is replaced.
// A dangling link resolves to the destination it names.
std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<size_t>(n));
    current = target.starts_with('/') ? target : folder_of(current) + "/" + target;
  }
  return current;
}

}  // namespace

std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return system_error_text(errno);
  int err = write_all(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err) return system_error_text(err);
  return std::nullopt;
}

namespace {

int create_temporary(const std::string& folder, const std::string& name, std::string& temp_path) {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(gen()));
    temp_path = folder + "/." + name + "." + suffix + ".tmp";
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::optional<std::string> write_file_replacing(const std::string& requested, std::string_view bytes) {
  if (requested.empty()) return system_error_text(ENOENT);
  const std::string path = resolve_links(requested);

  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) return system_error_text(EISDIR);
    if (!S_ISREG(target.st_mode)) return write_in_place(path, bytes);  // devices, pipes
    // Refuse what an in-place write would refuse (read-only file, ...).
    int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return system_error_text(errno);
    ::close(probe);
  } else if (errno != ENOENT) {
    return system_error_text(errno);
  }

  const std::string folder = folder_of(path);
  std::string temp_path;
  int fd = create_temporary(folder, name_of(path), temp_path);
  if (fd < 0) {
    int err = errno;
    if (exists && (err == EACCES || err == EPERM)) return write_in_place(path, bytes);
    return system_error_text(err);
  }

  int err = 0;
  if (exists) {
    if (::fchmod(fd, target.st_mode & 07777) != 0) err = errno;
    if (!err && ::fchown(fd, target.st_uid, target.st_gid) != 0) {
      // The new file stays ours (we may write the target without owning it);
      // set-user and set-group bits must not pass to a file of another owner.
      ::fchmod(fd, target.st_mode & 0777 & ~static_cast<mode_t>(06000));
    }
  }
  if (!err) err = write_all(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp_path.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp_path.c_str());
    return system_error_text(err);
  }
  return std::nullopt;
}

}  // namespace kolve::commands
