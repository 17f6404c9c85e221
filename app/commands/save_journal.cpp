#include "commands/save_journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "commands/file_errors.hpp"
#include "commands/file_io.hpp"

namespace kolve::commands {

namespace {

constexpr const char* kJournalEnd = ".journal";
constexpr const char* kPartEnd = ".journal.part";

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Journals hold project content and say where it goes back: only a folder
// of this user's, closed to others, is trusted with them.
bool folder_is_private(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Creates the folder and its missing parents, closed to other users.
int ensure_folder(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  return folder_is_private(folder) ? 0 : EPERM;
}

struct Journal {
  std::string path;
  int fd = -1;  // holds the lock while the save runs
};

// The journal of one save: its header line, then the old content.
std::string journal_text(const std::string& target, const struct stat& st, std::string_view old_bytes,
                         std::string_view new_bytes) {
  nlohmann::json header = {{"path", target},
                           {"dev", static_cast<unsigned long long>(st.st_dev)},
                           {"ino", static_cast<unsigned long long>(st.st_ino)},
                           {"newSize", new_bytes.size()},
                           {"newDigest", content_digest(new_bytes)}};
  std::string text = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  text.append(old_bytes);
  return text;
}

// Writes the journal whole under a ".part" name, flushes it and gives it its
// final name; the lock is taken before the first byte.
int make_journal(const std::string& text, Journal& journal) {
  const std::string folder = save_journal_folder();
  if (int err = ensure_folder(folder)) return err;
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  std::string part;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(gen()));
    part = folder + "/" + name + kPartEnd;
    fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  (void)::flock(fd, LOCK_EX);
  int err = write_all(fd, text);
  if (!err && ::fsync(fd) != 0) err = errno;
  const std::string final_path = part.substr(0, part.size() - std::string(kPartEnd).size()) + kJournalEnd;
  if (!err && ::rename(part.c_str(), final_path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(part.c_str());
    ::close(fd);
    return err;
  }
  sync_folder(folder);
  journal = {final_path, fd};
  return 0;
}

void drop_journal(const Journal& journal) {
  ::unlink(journal.path.c_str());
  sync_folder(folder_of(journal.path));
  ::close(journal.fd);
}

// Writes `bytes` over the open file and flushes it.
int overwrite(int fd, std::string_view bytes, bool notify_chunks) {
  if (int err = pwrite_all(fd, bytes, 0, notify_chunks)) return err;
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Writes the old content back over the open file (shrinking it first, so
// that no new space is needed).
int restore(int fd, std::string_view old_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > old_bytes.size())
    (void)::ftruncate(fd, static_cast<off_t>(old_bytes.size()));
  return overwrite(fd, old_bytes, false);
}

// Settles one journal that no running save holds. True when it was settled
// (and removed).
bool settle(const std::string& journal_path, int journal_fd) {
  std::string text;
  if (read_to_end(journal_fd, text) != 0) return false;
  const size_t end_of_header = text.find('\n');
  nlohmann::json header =
      end_of_header == std::string::npos ? nlohmann::json() : nlohmann::json::parse(text.substr(0, end_of_header), nullptr, false);
  auto gone = [&] {
    ::unlink(journal_path.c_str());
    return true;
  };
  if (!header.is_object() || !header["path"].is_string() || !header["dev"].is_number_unsigned() ||
      !header["ino"].is_number_unsigned() || !header["newSize"].is_number_unsigned() || !header["newDigest"].is_string())
    return gone();  // not one of ours, or cut before its name was final
  const std::string target = header["path"].get<std::string>();
  int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? gone() : false;  // denied for now: left for later
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != header["dev"].get<unsigned long long>() ||
      st.st_ino != header["ino"].get<unsigned long long>()) {
    ::close(fd);
    return gone();  // the file was replaced since: nothing of ours to mend
  }
  std::string now;
  bool settled = false;
  if (read_to_end(fd, now) == 0) {
    const bool new_is_whole =
        now.size() == header["newSize"].get<size_t>() && content_digest(now) == header["newDigest"].get<std::string>();
    settled = new_is_whole || restore(fd, std::string_view(text).substr(end_of_header + 1)) == 0;
  }
  ::close(fd);
  return settled && gone();
}

}  // namespace

std::string save_journal_folder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/kolve/saves";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "/tmp") + "/.cache/kolve/saves";
}

int recover_interrupted_saves() {
  const std::string folder = save_journal_folder();
  if (!folder_is_private(folder)) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int settled = 0;
  const std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    const bool journal = ends_with(entry, kJournalEnd), part = ends_with(entry, kPartEnd);
    if (!journal && !part) continue;
    const std::string path = folder + "/" + entry;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (journal && settle(path, fd)) ++settled;
      // A journal cut before it was whole never let its save begin.
      if (part && now - st.st_mtime >= 10) ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
  return settled;
}

std::optional<std::string> write_in_place_journaled(const std::string& path, std::string_view bytes,
                                                    const std::string& shown_path) {
  auto refuse = [&](int err) { return file_error_text(err, FileAction::write, shown_path); };
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(errno);
  struct stat st {};
  std::string old_bytes;
  int err = ::fstat(fd, &st) != 0 ? errno : read_to_end(fd, old_bytes);
  if (err) {
    ::close(fd);
    return refuse(err);
  }
  Journal journal;
  if (int journal_err = make_journal(journal_text(path, st, old_bytes, bytes), journal)) {
    ::close(fd);
    return file_error_sentence("未能先在 " + save_journal_folder() + " 备份原内容（" +
                                   file_error_cause(journal_err, FileAction::write) + "）",
                               FileAction::write, shown_path);
  }
  notify_save_step(SaveStep::journal_written);
  // Room for the new content first, so that a full disk stops the save
  // before anything is written over.
  if (bytes.size() > old_bytes.size() &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    err = errno;
    drop_journal(journal);
    ::close(fd);
    return refuse(err);
  }
  err = overwrite(fd, bytes, true);
  if (err) {
    if (restore(fd, old_bytes) == 0) {
      drop_journal(journal);
      ::close(fd);
      return refuse(err);
    }
    // The old content could not be written back either (a copy-on-write file
    // system that is full): the journal stays, and the next start or file
    // command puts it back.
    ::close(journal.fd);
    ::close(fd);
    return refuse(err) + "；原内容保存在 " + journal.path + "，下次启动或打开、保存文件时恢复";
  }
  notify_save_step(SaveStep::in_place_written);
  drop_journal(journal);
  ::close(fd);
  return std::nullopt;
}

}  // namespace kolve::commands
