#include "lib.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "openfiles.hpp"

namespace kolve::host {
namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "Kolve: %s\n", message.c_str());
  std::fflush(nullptr);
  _exit(101);
}

struct ContextJob {
  const platform::EmbeddedAssetTable* assets;
  std::unique_ptr<platform::Context> context;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = std::make_unique<platform::Context>(generated_context(*job->assets));
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
platform::Context context_on_own_thread() {
  ContextJob job{&embedded_asset_table(), nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fail(std::string("creating the context thread with an 8 MiB stack failed: ") + std::strerror(rc));
  pthread_setname_np(thread, "context");
  pthread_join(thread, nullptr);
  if (!job.context) fail("creating the generated application context failed");
  return std::move(*job.context);
}

}  // namespace

void run() {
  auto builder = platform::Builder::default_builder();
  builder.single_instance(on_second_instance)
      .manage(std::make_shared<PendingOpens>())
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
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace kolve::host
