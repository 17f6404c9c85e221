#include "lib.hpp"

#include <cstdio>

#include "host_notices.hpp"
#include "openfiles.hpp"
#include "platform/process.hpp"

namespace kolve::host {
namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "Kolve: %s\n", message.c_str());
  platform::exit_process(101);
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
platform::Context context_on_own_thread() {
  std::unique_ptr<platform::Context> context;
  const platform::EmbeddedAssetTable& assets = embedded_asset_table();
  auto started = platform::run_on_own_thread(
      "context", 8 * 1024 * 1024, [&] { context = std::make_unique<platform::Context>(generated_context(assets)); });
  if (!started) fail("creating the context thread with an 8 MiB stack failed: " + started.error());
  if (!context) fail("creating the generated application context failed");
  return std::move(*context);
}

}  // namespace

void run(AutomationCommands automation) {
  auto builder = platform::Builder::default_builder();
  if (automation) {
    set_automation_commands(automation);
    builder.automation_switch();
  }
  builder.single_instance(on_second_instance)
      .manage(std::make_shared<PendingOpens>())
      .manage(std::make_shared<HostNotices>())
      .setup(setup_app)
      .on_menu_event(emit_menu_action)
      .dialog_plugin()
      .invoke_handler(invoke_handler);

  platform::Context context = context_on_own_thread();
  auto app = builder.build(std::move(context));
  if (!app) fail("building the application failed: " + app.error());
  int code = (*app)->run();
  // Work still running on other threads (an analysis, a download) ends with
  // the process; nothing waits for it.
  platform::exit_process(code);
}

}  // namespace kolve::host
