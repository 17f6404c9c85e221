#include "lib.hpp"

#include "commands/save_journal.hpp"
#include "openfiles.hpp"

namespace kolve::host {

platform::Result<bool, std::string> setup_app(platform::App& app) {
  // Saves that died with an earlier run are settled before any file opens.
  commands::recover_interrupted_saves();
  const auto& all = app.args();
  std::vector<std::string> args(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
  hand_off_open_files(app, args);
  if (platform::Window* main = app.window("main")) main->set_decorations(false);
  return true;
}

}  // namespace kolve::host
