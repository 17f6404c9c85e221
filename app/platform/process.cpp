/*
 * Runs a job on a joined pthread, which unlike std::thread lets the stack size be chosen, and ends
 * the process without the usual exit steps.
 */
#include "platform/process.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kolve::platform {
namespace {
void* thread_main(void* arg) {
  auto* job = static_cast<std::function<void()>*>(arg);
  try {
    (*job)();
  } catch (...) {
  }
  return nullptr;
}
}  // namespace

Result<bool, std::string> run_on_own_thread(const std::string& name, std::size_t stack_bytes,
                                            std::function<void()> job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // Passing the address of the parameter works because the join below outlasts the thread's use of
  // it.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::string(std::strerror(rc)));
  // Linux refuses thread names longer than 15 bytes.
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return true;
}

void exit_process(int code) {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace kolve::platform
