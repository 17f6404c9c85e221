/*
 * Runs tasks on detached threads: shared pools, one single-worker pool per named queue, or a
 * thread for one task. Each pool is a locked queue that post fills and its workers empty in an
 * endless loop, with run_guarded around each task. Pools are created on first use and never
 * destroyed.
 */
#include "platform/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace kolve::platform {
namespace {

// An exception that left a thread's function would end the whole process.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    // The task's resolver answers the call when it goes out of scope.
  }
}

class WorkerPool {
 public:
  explicit WorkerPool(unsigned workers) {
    // The workers hold a bare pointer to the pool and never stop, so a pool must not be destroyed.
    for (unsigned i = 0; i < workers; ++i) std::thread([this] { work(); }).detach();
  }

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      // Declared inside the loop so that the task and what it captured are released before the
      // worker waits again.
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      run_guarded(task);
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

unsigned processors() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, and a pool without workers would
  // never run anything.
  return n == 0 ? 1 : n;
}

}  // namespace

// The pools are leaked on purpose: workers may still run while the process exits.

void run_on_worker(std::function<void()> task) {
  static WorkerPool* pool = new WorkerPool(processors());
  pool->post(std::move(task));
}

void run_on_content_worker(std::function<void()> task) {
  // At least two workers, even on one processor, so a single slow request does not hold up the
  // others.
  static WorkerPool* pool = new WorkerPool(processors() < 2 ? 2 : processors());
  pool->post(std::move(task));
}

void run_in_order(const std::string& queue, std::function<void()> task) {
  static std::mutex mutex;
  static auto* queues = new std::map<std::string, WorkerPool*>();
  WorkerPool* pool;
  {
    std::lock_guard lock(mutex);
    // A new name gets a null entry here, filled just below. Entries are never removed, so the
    // pointer stays valid after the lock is released.
    auto& slot = (*queues)[queue];
    if (!slot) slot = new WorkerPool(1);
    pool = slot;
  }
  pool->post(std::move(task));
}

bool run_detached(std::function<void()> task) {
  try {
    std::thread([task = std::move(task)] { run_guarded(task); }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace kolve::platform
