// Process-level services of the layer: a thread with a chosen stack size,
// and ending the process at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace kolve::platform {

// Runs `job` on a new thread named `name` with a stack of `stack_bytes` and
// waits for it. The error is the system's reason when the thread cannot start.
Result<bool, std::string> run_on_own_thread(const std::string& name, std::size_t stack_bytes,
                                            std::function<void()> job);

// Flushes standard output and error and ends the process with `code` without
// waiting for other threads.
[[noreturn]] void exit_process(int code);

}  // namespace kolve::platform
