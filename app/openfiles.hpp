// Hand-off of project files named on the command line or by a second launch
// to the web UI: the paths wait in PendingOpens until the UI takes them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace kolve::host {

// The managed list of project-file paths waiting for the web UI.
class PendingOpens {
 public:
  void push_paths(const std::vector<std::string>& paths);
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// The text after the last "." of the final path component; none for a
// component without a dot other than a leading one, and for "." and "..".
std::string path_extension(const std::string& path);

// A path whose extension is kol or kolve (ASCII case ignored) and that names
// an existing regular file (links followed).
bool is_project_file(const std::string& path);
// Why the path is no project file, in the UI's words; empty for one that is.
std::string why_not_project_file(const std::string& path);

// The arguments after the first (the program path) that are project files.
std::vector<std::string> project_file_args(const std::vector<std::string>& args);

// From the setup hook: `args` are the command-line arguments after the
// program path. Keeps the project files, parks them and emits
// kolve://open-files when any remain; the user is told of every other
// argument, which and why (host_notices.hpp).
void hand_off_open_files(platform::App& app, const std::vector<std::string>& args);

// A second launch: relative paths are taken against the second process's
// working directory before they are tested, and the others told as at the
// start. The window is not raised.
void on_second_instance(platform::App& app, std::vector<std::string> args, std::string working_directory);

// The arguments of a second launch after the program path, relative ones
// joined to `working_directory`.
std::vector<std::string> second_launch_paths(const std::vector<std::string>& args,
                                             const std::string& working_directory);

// Command body: the whole list, leaving it empty.
platform::CommandResult take_pending_open_files(platform::App& app);

inline constexpr const char* kOpenFilesEvent = "kolve://open-files";

}  // namespace kolve::host
