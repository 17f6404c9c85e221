/*
 * Runs a function on a new pthread with a chosen stack size and blocks until it ends. The
 * ThreadJob lives on the caller's stack and carries the body in and the panicked mark out.
 */
#include "commands/analysis_thread.hpp"

#include <pthread.h>

namespace kolve::commands {

namespace {

struct ThreadJob {
  const std::function<void()>* body;
  bool panicked = false;
};

void* thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  try {
    (*job->body)();
  } catch (...) {
    // An exception leaving a pthread start function would end the process, so only a mark is kept.
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

ThreadEnd run_on_own_thread(const std::function<void()>& body, std::size_t stack_size) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return ThreadEnd::spawn_failed;
  if (pthread_attr_setstacksize(&attr, stack_size) != 0) {
    pthread_attr_destroy(&attr);
    return ThreadEnd::spawn_failed;
  }
  ThreadJob job{&body};
  pthread_t thread;
  const int started = pthread_create(&thread, &attr, thread_main, &job);
  pthread_attr_destroy(&attr);
  if (started != 0) return ThreadEnd::spawn_failed;
  // The join keeps `job` alive while the thread uses it and makes its write to `panicked` visible
  // here.
  if (pthread_join(thread, nullptr) != 0) return ThreadEnd::panicked;
  return job.panicked ? ThreadEnd::panicked : ThreadEnd::finished;
}

}  // namespace kolve::commands
