#include "platform/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kolve::platform {
namespace {

class WorkerPool {
 public:
  WorkerPool() {
    unsigned n = std::thread::hardware_concurrency();
    if (n == 0) n = 1;
    for (unsigned i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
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
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      try {
        task();
      } catch (...) {
        // The task's resolver answers the call when it goes out of scope.
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

void run_on_worker(std::function<void()> task) {
  // Leaked on purpose: workers may still run while the process exits.
  static WorkerPool* pool = new WorkerPool();
  pool->post(std::move(task));
}

}  // namespace kolve::platform
