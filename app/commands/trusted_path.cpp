#include "commands/trusted_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

namespace kolve::commands {

namespace {

std::deque<std::string> components_of(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_of(const std::string& folder) {
  size_t slash = folder.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string working_folder() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) return "/";
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

}  // namespace

bool folder_lets_others_plant(mode_t folder_mode) {
  return (folder_mode & S_ISVTX) && (folder_mode & (S_IWGRP | S_IWOTH));
}

std::variant<TrustedTarget, FileFault> resolve_for_writing(const std::string& requested) {
  std::deque<std::string> rest = components_of(requested);
  std::string folder = requested.starts_with('/') ? "/" : working_folder();
  int hops = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {  // only from a link's destination: the folder walked so far has no links
      folder = parent_of(folder);
      continue;
    }
    const std::string here = joined(folder, part);
    struct stat st {};
    if (::lstat(here.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // Not a link (or missing: the write then meets the system's own answer).
      if (rest.empty()) return TrustedTarget{folder, part};
      folder = here;
      continue;
    }
    if (++hops > 40) return file_fault(ELOOP, FileAction::write, requested);
    struct stat folder_st {};
    if (st.st_uid != ::geteuid() ||
        (::stat(folder.c_str(), &folder_st) == 0 && folder_lets_others_plant(folder_st.st_mode)))
      return file_fault(FileFaultCode::untrusted_link,
                        "符号链接 " + here + " 不是你自己的，或位于多人可写的共享文件夹中", FileAction::write,
                        requested);
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
    if (n < 0) return file_fault(errno, FileAction::write, requested);
    target.resize(static_cast<size_t>(n));
    auto more = components_of(target);
    rest.insert(rest.begin(), more.begin(), more.end());
    if (target.starts_with('/')) folder = "/";
  }
  // The path ended in a folder ("/", a link to "..").
  return file_fault(EISDIR, FileAction::write, requested);
}

}  // namespace kolve::commands
