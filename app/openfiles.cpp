/*
 * Screens paths from the command line or a second launch and holds the project files until the
 * page asks for them. Both hand_off_open_files() and on_second_instance() go through
 * park_or_tell(), which sorts the paths with why_not_project_file(), reports the rejected ones and
 * parks the rest in the managed PendingOpens. The event carries no paths;
 * take_pending_open_files() delivers them, so PendingOpens must be registered with the app.
 */
#include "openfiles.hpp"

#include <filesystem>

#include <kolve/error_codes.hpp>

#include "host_notices.hpp"

namespace kolve::host {

void PendingOpens::push_paths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::lock_guard lock(mutex_);
  paths_.insert(paths_.end(), paths.begin(), paths.end());
}

// Swapping under the lock hands each parked path out once, even when a push comes from another
// thread at the same moment.
std::vector<std::string> PendingOpens::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all;
  all.swap(paths_);
  return all;
}

std::string path_extension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

namespace {
std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}
}  // namespace

std::string why_not_project_file(const std::string& path) {
  std::string ext = ascii_lower(path_extension(path));
  if (ext != "kol" && ext != "kolve") return "不是项目文件（.kol 或 .kolve）";
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);  // links followed
  // A status that cannot be read, for instance in a folder without search permission, is reported
  // as missing too.
  if (ec || !std::filesystem::exists(status)) return "文件不存在";
  if (std::filesystem::is_directory(status)) return "这是一个文件夹";
  // Regular files only: a FIFO or device named like a project is left out.
  if (!std::filesystem::is_regular_file(status)) return "不是普通文件";
  return {};
}

bool is_project_file(const std::string& path) { return why_not_project_file(path).empty(); }

std::vector<std::string> project_file_args(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (is_project_file(args[i])) kept.push_back(args[i]);
  return kept;
}

namespace {
void park(platform::App& app, const std::vector<std::string>& paths);

// Parks the project files among `paths` and tells the user of the others.
void park_or_tell(platform::App& app, const std::vector<std::string>& paths) {
  std::vector<std::string> kept, told;
  for (const auto& path : paths) {
    if (path.empty() || path.front() == '-') continue;  // the program's own switches
    const std::string why = why_not_project_file(path);
    if (why.empty()) kept.push_back(path);
    else told.push_back("未打开 " + path + "：" + why);
  }
  tell_user(app, told);
  park(app, kept);
}

void park(platform::App& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // The paths are stored before the event goes out, so a page that reacts at once finds them; one
  // that is not listening yet can still take them later.
  if (auto pending = app.state<PendingOpens>()) pending->push_paths(paths);
  try {
    app.emit(kOpenFilesEvent, nullptr);
  } catch (...) {
  }
}
}  // namespace

// The program path must already be gone from args, or the user would be told that the program
// itself is not a project file.
void hand_off_open_files(platform::App& app, const std::vector<std::string>& args) { park_or_tell(app, args); }

std::vector<std::string> second_launch_paths(const std::vector<std::string>& args,
                                             const std::string& working_directory) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // From "/home/u", "a.kol" becomes "/home/u/a.kol"; from "/" it becomes "/a.kol", without a
    // doubled slash.
    if (a.empty() || a.front() == '/' || working_directory.empty()) paths.push_back(a);
    else paths.push_back(working_directory + (working_directory.back() == '/' ? "" : "/") + a);
  }
  return paths;
}

void on_second_instance(platform::App& app, std::vector<std::string> args, std::string working_directory) {
  park_or_tell(app, second_launch_paths(args, working_directory));
}

platform::CommandResult take_pending_open_files(platform::App& app) {
  auto pending = app.state<PendingOpens>();
  if (!pending)
    return platform::err(platform::Error::coded(
        codes::kInternal,
        "state not managed for field `state` on command `take_pending_open_files`: PendingOpens is not registered"));
  return platform::json(pending->take());
}

}  // namespace kolve::host
