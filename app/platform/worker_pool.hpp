// The pool that runs asynchronous commands: one worker per processor, created
// on first use, living until the process ends.
#pragma once

#include <functional>

namespace kolve::platform {

// Queues a task; a task that throws is caught and dropped (its resolver, if
// any, answers the call when it is released).
void run_on_worker(std::function<void()> task);

}  // namespace kolve::platform
