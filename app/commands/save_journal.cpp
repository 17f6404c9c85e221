#include "commands/save_journal.hpp"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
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
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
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

// The journal of one save: its header line, then the old content, then the
// new one. With both, recovery can tell the save's own half-written file
// (each byte old or new at its place) from anything put there since.
std::string journal_text(const std::string& target, const struct stat& st, std::string_view old_bytes,
                         std::string_view new_bytes) {
  nlohmann::json header = {{"path", target},
                           {"dev", static_cast<unsigned long long>(st.st_dev)},
                           {"ino", static_cast<unsigned long long>(st.st_ino)},
                           {"uid", static_cast<unsigned long long>(st.st_uid)},
                           {"oldSize", old_bytes.size()},
                           {"newSize", new_bytes.size()},
                           {"newDigest", content_digest(new_bytes)}};
  std::string text = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  text.append(old_bytes);
  text.append(new_bytes);
  return text;
}

// Writes the journal whole under a ".part" name, flushes it and gives it its
// final name; the lock is taken before the first byte.
int make_journal(const std::string& text, Journal& journal) {
  const std::string folder = save_journal_folder();
  if (folder.empty()) return ENOENT;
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

// True when `now` is what a cut write of `new_bytes` over `old_bytes` (or
// the write back of `old_bytes` after it) can leave: no longer than the
// longer of the two, no shorter than the shorter, and each byte the old or
// the new one at its place.
bool is_cut_save_of(std::string_view now, std::string_view old_bytes, std::string_view new_bytes) {
  if (now.size() > std::max(old_bytes.size(), new_bytes.size()) ||
      now.size() < std::min(old_bytes.size(), new_bytes.size()))
    return false;
  for (size_t i = 0; i < now.size(); ++i)
    if (!(i < new_bytes.size() && now[i] == new_bytes[i]) && !(i < old_bytes.size() && now[i] == old_bytes[i]))
      return false;
  return true;
}

// Writes `bytes` to a new file beside `target`, closed to others, named
// "<stem>.recovered.kol" (or "<stem>.recovered-2.kol", ... when taken). The
// path written, or empty.
std::string put_beside(const std::string& target, std::string_view bytes) {
  const std::string folder = folder_of(target);
  std::string stem = name_of(target);
  if (size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem.resize(dot);
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  std::string written;
  for (int n = 1; n < 100 && written.empty(); ++n) {
    const std::string name = stem + (n == 1 ? ".recovered.kol" : ".recovered-" + std::to_string(n) + ".kol");
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const bool whole = write_all(fd, bytes) == 0 && ::fsync(fd) == 0;
    if (::close(fd) == 0 && whole) written = folder + "/" + name;
    else ::unlinkat(dir, name.c_str(), 0);
    break;
  }
  ::close(dir);
  if (!written.empty()) sync_folder(folder);
  return written;
}

// The same beside the journal, for a file that is not where it was saved:
// "<journal name>.kol" (kept with the journal, made once).
std::string keep_copy_by_journal(const std::string& journal_path, std::string_view bytes) {
  const std::string copy = journal_path + ".kol";
  struct stat st {};
  if (::lstat(copy.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? copy : std::string();
  const std::string part = copy + ".part";
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  bool whole = write_all(fd, bytes) == 0 && ::fsync(fd) == 0;
  whole = ::close(fd) == 0 && whole && ::rename(part.c_str(), copy.c_str()) == 0;
  if (!whole) {
    ::unlink(part.c_str());
    return {};
  }
  return copy;
}

struct ParsedJournal {
  std::string target;
  unsigned long long dev = 0, ino = 0;
  std::optional<unsigned long long> uid;  // absent in journals of earlier versions
  std::string_view old_bytes, new_bytes;  // new_bytes empty in journals of earlier versions
  bool has_new = false;
  size_t new_size = 0;
  std::string new_digest;
};

std::optional<ParsedJournal> parse_journal(const std::string& text) {
  const size_t end_of_header = text.find('\n');
  if (end_of_header == std::string::npos) return std::nullopt;
  nlohmann::json header = nlohmann::json::parse(text.substr(0, end_of_header), nullptr, false);
  if (!header.is_object() || !header["path"].is_string() || !header["dev"].is_number_unsigned() ||
      !header["ino"].is_number_unsigned() || !header["newSize"].is_number_unsigned() ||
      !header["newDigest"].is_string())
    return std::nullopt;
  ParsedJournal j;
  j.target = header["path"].get<std::string>();
  j.dev = header["dev"].get<unsigned long long>();
  j.ino = header["ino"].get<unsigned long long>();
  j.new_size = header["newSize"].get<size_t>();
  j.new_digest = header["newDigest"].get<std::string>();
  std::string_view body = std::string_view(text).substr(end_of_header + 1);
  if (header["uid"].is_number_unsigned()) j.uid = header["uid"].get<unsigned long long>();
  if (header["oldSize"].is_number_unsigned()) {
    const size_t old_size = header["oldSize"].get<size_t>();
    if (old_size > body.size() || body.size() - old_size != j.new_size) return std::nullopt;
    j.old_bytes = body.substr(0, old_size);
    j.new_bytes = body.substr(old_size);
    j.has_new = true;
  } else {
    j.old_bytes = body;
  }
  return j;
}

// Settles one journal that no running save holds. The outcome says what
// was done; the journal goes unless the file could not be reached.
SaveRecovery settle(const std::string& journal_path, int journal_fd) {
  std::string text;
  if (read_to_end(journal_fd, text) != 0) return {SaveRecovery::Outcome::unreachable, "", journal_path};
  auto gone = [&](SaveRecovery recovery) {
    ::unlink(journal_path.c_str());
    ::unlink((journal_path + ".kol").c_str());
    return recovery;
  };
  auto parsed = parse_journal(text);
  if (!parsed) return gone({SaveRecovery::Outcome::nothing_to_do, "", ""});  // not whole, so its save never began
  const ParsedJournal& j = *parsed;
  using Outcome = SaveRecovery::Outcome;
  int fd = ::open(j.target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Not there (a share not mounted yet, a folder renamed, the file moved
    // aside) or closed for now: the journal waits, its old content at hand.
    const std::string copy = keep_copy_by_journal(journal_path, j.old_bytes);
    return {errno == ENOENT || errno == ENOTDIR ? Outcome::file_missing : Outcome::unreachable, j.target,
            copy.empty() ? journal_path : copy};
  }
  struct stat st {};
  std::string now;
  const bool same_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == j.dev && st.st_ino == j.ino &&
                         (!j.uid || st.st_uid == *j.uid);
  if (!same_file || read_to_end(fd, now) != 0) {
    ::close(fd);
    // Another file stands there now (one put back, one of another user on
    // the reused inode): left as it is, the old content goes beside it.
    if (same_file) return {Outcome::unreachable, j.target, journal_path};
    const std::string beside = put_beside(j.target, j.old_bytes);
    if (beside.empty()) return {Outcome::unreachable, j.target, journal_path};
    return gone({Outcome::copy_beside, j.target, beside});
  }
  const bool new_is_whole = now.size() == j.new_size && content_digest(now) == j.new_digest;
  if (new_is_whole || now == j.old_bytes) {
    ::close(fd);
    return gone({Outcome::nothing_to_do, j.target, ""});
  }
  if (!j.has_new || !is_cut_save_of(now, j.old_bytes, j.new_bytes) || (j.uid && st.st_uid != *j.uid)) {
    ::close(fd);
    const std::string beside = put_beside(j.target, j.old_bytes);
    if (beside.empty()) return {Outcome::unreachable, j.target, journal_path};
    return gone({Outcome::copy_beside, j.target, beside});
  }
  const int err = restore(fd, j.old_bytes);
  ::close(fd);
  if (err) return {Outcome::unreachable, j.target, journal_path};
  return gone({Outcome::mended, j.target, ""});
}

}  // namespace

std::string save_journal_folder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/kolve/saves";
  std::string home;
  if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
    home = env;
  } else if (const struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    home = pw->pw_dir;
  }
  // No home of the user's own (or "/"): no folder is private enough.
  if (home.empty() || home == "/") return {};
  return home + "/.cache/kolve/saves";
}

std::vector<SaveRecovery> recover_interrupted_saves() {
  std::vector<SaveRecovery> settled;
  const std::string folder = save_journal_folder();
  if (folder.empty() || !folder_is_private(folder)) return settled;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return settled;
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
      if (journal) {
        SaveRecovery recovery = settle(path, fd);
        if (recovery.outcome != SaveRecovery::Outcome::nothing_to_do) settled.push_back(std::move(recovery));
      }
      // A journal cut before it was whole never let its save begin.
      if (part && now - st.st_mtime >= 10) ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
  return settled;
}

std::optional<FileFault> write_in_place_journaled(int fd, bool readable, const std::string& path,
                                                  std::string_view bytes, const std::string& shown_path) {
  auto refuse = [&](int err) { return file_fault(err, FileAction::write, shown_path); };
  if (!readable)
    return file_fault(FileFaultCode::system, file_error_cause(EACCES, FileAction::read), FileAction::write, shown_path);
  struct stat st {};
  std::string old_bytes;
  int err = ::fstat(fd, &st) != 0 ? errno : ::lseek(fd, 0, SEEK_SET) < 0 ? errno : read_to_end(fd, old_bytes);
  if (err) return refuse(err);
  Journal journal;
  if (int journal_err = make_journal(journal_text(path, st, old_bytes, bytes), journal)) {
    const std::string folder = save_journal_folder();
    return file_fault(FileFaultCode::no_journal,
                      "未能先在 " + (folder.empty() ? std::string("私人缓存文件夹") : folder) + " 备份原内容（" +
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
    return refuse(err);
  }
  err = overwrite(fd, bytes, true);
  if (err) {
    if (restore(fd, old_bytes) == 0) {
      drop_journal(journal);
      return refuse(err);
    }
    // The old content could not be written back either (a copy-on-write file
    // system that is full): the journal stays, and the next start or file
    // command puts it back.
    ::close(journal.fd);
    FileFault fault = refuse(err);
    fault.message += "；原内容保存在 " + journal.path + "，下次启动或打开、保存文件时恢复";
    return fault;
  }
  notify_save_step(SaveStep::in_place_written);
  drop_journal(journal);
  return std::nullopt;
}

std::string save_recovery_text(const SaveRecovery& r) {
  using Outcome = SaveRecovery::Outcome;
  switch (r.outcome) {
    case Outcome::nothing_to_do: return {};
    case Outcome::mended: return "已从中断的保存中恢复 " + r.path + "（恢复为保存前的内容）";
    case Outcome::copy_beside:
      return "已从中断的保存中恢复 " + r.path + " 保存前的内容，另存为 " + r.copy +
             "；原文件已不是那次保存留下的，未改动";
    case Outcome::file_missing:
      return "未能修复中断的保存：" + r.path + " 不在原处；保存前的完整内容在 " + r.copy +
             "，文件回到原处后下次启动时修复";
    case Outcome::unreachable:
      return "未能修复中断的保存：暂时无法打开或写入 " + r.path + "；保存前的完整内容在 " + r.copy + "，下次启动时再试";
  }
  return {};
}

}  // namespace kolve::commands
