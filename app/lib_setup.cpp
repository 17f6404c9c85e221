#include "lib.hpp"

#include "commands/save_journal.hpp"
#include "kolve/update/partials.hpp"
#include "host_notices.hpp"
#include "openfiles.hpp"
#include "platform/worker_pool.hpp"

namespace kolve::host {

platform::Result<bool, std::string> setup_app(platform::App& app) {
  // Saves that died with an earlier run are settled before any file opens,
  // and the user hears of each that needed mending or could not be mended.
  std::vector<std::string> told;
  for (const auto& recovery : commands::recover_interrupted_saves())
    told.push_back(commands::save_recovery_text(recovery));
  tell_user(app, told);
  // Partial installer files of downloads killed with an earlier run; off the
  // main thread, as a Downloads folder may be slow to list. A thread that
  // cannot start only leaves them for the next download.
  (void)platform::run_detached([] {
    try {
      update::remove_stale_partials_everywhere();
    } catch (...) {
    }
  });
  const auto& all = app.args();
  std::vector<std::string> args(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
  hand_off_open_files(app, args);
  if (platform::Window* main = app.window("main")) main->set_decorations(false);
  return true;
}

}  // namespace kolve::host
