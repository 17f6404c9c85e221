// Where asynchronous work runs. Short commands share one pool of one worker
// per processor; the serving of the page's own files has a pool of its own,
// so a burst of commands never holds up the page; work that may wait a long
// time on another party (a network peer, another process) gets a thread of
// its own and never occupies a pool's worker.
#pragma once

#include <functional>
#include <string>

namespace kolve::platform {

// Queues a short command's task; a task that throws is caught and dropped (its
// resolver, if any, answers the call when it is released).
void run_on_worker(std::function<void()> task);

// Queues the serving of one content request.
void run_on_content_worker(std::function<void()> task);

// Queues a task on a single worker of its own per `queue` name, so tasks of
// one queue run one at a time in the order given (the credential store's
// calls). Queues are created on first use and live until the process ends.
void run_in_order(const std::string& queue, std::function<void()> task);

// Starts the task on a detached thread of its own; false when no thread could
// be started (the task has not run).
bool run_detached(std::function<void()> task);

}  // namespace kolve::platform
