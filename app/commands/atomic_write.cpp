#include "commands/atomic_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <system_error>

#include "commands/file_errors.hpp"
#include "commands/file_io.hpp"
#include "commands/save_journal.hpp"
#include "commands/stale_temporaries.hpp"

namespace kolve::commands {

std::string system_error_text(int error_number) { return std::system_category().message(error_number); }

namespace {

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

// Creates the temporary beside the target and locks it, so that no other
// process takes it for one left by a crash.
int create_temporary(const std::string& folder, const std::string& name, std::string& temp_path) {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_path = temporary_path_for(folder, name, gen());
    int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool folder_refuses_new_files(int err) { return err == EACCES || err == EPERM; }

}  // namespace

std::optional<std::string> write_in_place(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return system_error_text(errno);
  int err = write_all(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err) return system_error_text(err);
  return std::nullopt;
}

std::optional<std::string> write_file_replacing(const std::string& requested, std::string_view bytes) {
  auto refuse = [&](int err) { return file_error_text(err, FileAction::write, requested); };
  if (requested.empty()) return refuse(ENOENT);
  recover_interrupted_saves();
  const std::string path = resolve_links(requested);

  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) return refuse(EISDIR);
    if (!S_ISREG(target.st_mode)) return file_error_sentence(kNotRegularFileCause, FileAction::write, requested);
    // A new file would split further hard links off: written where it stands.
    if (target.st_nlink > 1) return write_in_place_journaled(path, bytes, requested);
    // Refuse what an in-place write would refuse (read-only file, ...).
    int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return refuse(errno);
    ::close(probe);
  } else if (errno != ENOENT) {
    return refuse(errno);
  }

  const std::string folder = folder_of(path);
  const std::string name = name_of(path);
  remove_stale_temporaries(folder, name);
  std::string temp_path;
  int fd = create_temporary(folder, name, temp_path);
  if (fd < 0) {
    int err = errno;
    if (exists && folder_refuses_new_files(err)) return write_in_place_journaled(path, bytes, requested);
    return refuse(err);
  }

  int err = 0;
  if (exists) {
    // A file of another owner that we may write keeps its owner only when
    // written where it stands.
    if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
      ::unlink(temp_path.c_str());
      ::close(fd);
      return write_in_place_journaled(path, bytes, requested);
    }
    if (::fchmod(fd, target.st_mode & 07777) != 0) err = errno;
  }
  if (!err) err = write_all(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (!err) notify_save_step(SaveStep::temporary_written);
  if (!err && ::rename(temp_path.c_str(), path.c_str()) != 0) err = errno;
  if (err) ::unlink(temp_path.c_str());
  if (::close(fd) != 0 && !err) err = errno;
  if (err) return refuse(err);
  sync_folder(folder);
  return std::nullopt;
}

}  // namespace kolve::commands
