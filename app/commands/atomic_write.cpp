#include "commands/atomic_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>
#include <variant>

#include "commands/file_io.hpp"
#include "commands/save_journal.hpp"
#include "commands/stale_temporaries.hpp"
#include "commands/trusted_path.hpp"

namespace kolve::commands {

std::string system_error_text(int error_number) { return std::system_category().message(error_number); }

namespace {

constexpr const char* kReplacedByLinkCause = "路径在写入前被换成了符号链接";

// How long a save waits for another save of the same file to end.
constexpr auto kLockPatience = std::chrono::seconds(5);

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  // Closes now; the close's error number, or 0.
  int close() {
    int err = fd_ >= 0 && ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    return err;
  }

 private:
  int fd_;
};

// The permission bits a newly created file gets: 0666 less the umask,
// read without changing the process-wide umask.
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 0644;
}

// The existing target, opened without following a link and locked for the
// whole save: a second save of the same file (through any of its names, by
// any user) waits for this one.
struct LockedTarget {
  Descriptor fd;
  struct stat st {};
  bool readable = false;
};

std::variant<std::optional<LockedTarget>, FileFault> lock_existing_target(int folder, const std::string& name,
                                                                          const std::string& shown) {
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return std::optional<LockedTarget>();
      return file_fault(errno, FileAction::write, shown);
    }
    if (S_ISLNK(st.st_mode))  // put there since the path was resolved
      return file_fault(FileFaultCode::untrusted_link, kReplacedByLinkCause, FileAction::write, shown);
    if (S_ISDIR(st.st_mode)) return file_fault(EISDIR, FileAction::write, shown);
    if (!S_ISREG(st.st_mode))
      return file_fault(FileFaultCode::not_regular_file, kNotRegularFileCause, FileAction::write, shown);
    LockedTarget target;
    target.readable = true;
    target.fd = Descriptor(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (target.fd.get() < 0 && errno == EACCES) {
      target.readable = false;
      target.fd = Descriptor(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    if (target.fd.get() < 0) {
      if (errno == ENOENT) continue;  // removed meanwhile
      // Refuse what an in-place write would refuse (read-only file, ...).
      return errno == ELOOP ? file_fault(FileFaultCode::untrusted_link, kReplacedByLinkCause, FileAction::write, shown)
                            : file_fault(errno, FileAction::write, shown);
    }
    while (::flock(target.fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) return file_fault(errno, FileAction::write, shown);
      if (std::chrono::steady_clock::now() >= deadline)
        return file_fault(FileFaultCode::busy, kBusyCause, FileAction::write, shown);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The save that held the lock may have renamed a new file over the
    // name: lock that one instead.
    struct stat now {};
    if (::fstat(target.fd.get(), &target.st) != 0) return file_fault(errno, FileAction::write, shown);
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == target.st.st_dev &&
        now.st_ino == target.st.st_ino && S_ISREG(target.st.st_mode))
      return std::optional<LockedTarget>(std::move(target));
    if (std::chrono::steady_clock::now() >= deadline)
      return file_fault(FileFaultCode::busy, kBusyCause, FileAction::write, shown);
  }
}

// Creates the temporary beside the target, closed to others from its first
// byte, and locks it, so that no other process takes it for one left by a
// crash. Its name goes to `temp_name`.
int create_temporary(int folder, const std::string& folder_path, const std::string& name, std::string& temp_name) {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_name = name_of(temporary_path_for(folder_path, name, gen()));
    int fd = ::openat(folder, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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

std::optional<FileFault> write_file_replacing(const std::string& requested, std::string_view bytes) {
  auto refuse = [&](int err) { return file_fault(err, FileAction::write, requested); };
  if (requested.empty()) return refuse(ENOENT);
  recover_interrupted_saves();
  auto resolved = resolve_for_writing(requested);
  if (auto* fault = std::get_if<FileFault>(&resolved)) return *fault;
  const TrustedTarget& where = std::get<TrustedTarget>(resolved);

  // Everything below goes through the folder's descriptor, so the folder
  // judged is the folder written.
  Descriptor folder(::open(where.folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0)
    return errno == ELOOP
               ? file_fault(FileFaultCode::untrusted_link, kReplacedByLinkCause, FileAction::write, requested)
               : refuse(errno);
  auto locked = lock_existing_target(folder.get(), where.name, requested);
  if (auto* fault = std::get_if<FileFault>(&locked)) return *fault;
  std::optional<LockedTarget>& target = std::get<std::optional<LockedTarget>>(locked);
  const bool exists = target.has_value();
  const std::string path = where.path();

  // A new file would split further hard links off: written where it stands.
  if (exists && target->st.st_nlink > 1)
    return write_in_place_journaled(target->fd.get(), target->readable, path, bytes, requested);

  remove_stale_temporaries(where.folder, where.name);
  std::string temp_name;
  Descriptor temp(create_temporary(folder.get(), where.folder, where.name, temp_name));
  if (temp.get() < 0) {
    int err = errno;
    if (exists && folder_refuses_new_files(err))
      return write_in_place_journaled(target->fd.get(), target->readable, path, bytes, requested);
    return refuse(err);
  }
  auto drop_temporary = [&] { ::unlinkat(folder.get(), temp_name.c_str(), 0); };

  int err = 0;
  // A file of another owner that we may write keeps its owner only when
  // written where it stands.
  if (exists && ::fchown(temp.get(), target->st.st_uid, target->st.st_gid) != 0) {
    drop_temporary();
    temp.close();
    return write_in_place_journaled(target->fd.get(), target->readable, path, bytes, requested);
  }
  err = write_all(temp.get(), bytes);
  if (!err && ::fsync(temp.get()) != 0) err = errno;
  // Readable by others only now that it is whole, and only as the target was.
  if (!err && ::fchmod(temp.get(), exists ? (target->st.st_mode & 07777) : new_file_mode()) != 0) err = errno;
  if (!err) notify_save_step(SaveStep::temporary_written);
  if (!err && ::renameat(folder.get(), temp_name.c_str(), folder.get(), where.name.c_str()) != 0) err = errno;
  if (err) drop_temporary();
  if (int close_err = temp.close(); close_err && !err) err = close_err;
  if (err) return refuse(err);
  sync_folder(where.folder);
  return std::nullopt;
}

}  // namespace kolve::commands
