#pragma once
// A test body run in a forked child process, for the tests that must change
// the process itself (another user, another environment).
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace kolve::commands::testing {

// Runs `body` in a child process and returns what it reports ("" for all
// well); the child ends with _exit, so nothing of it leaks into the test.
inline std::string in_child(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(report[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("threw: ") + e.what();
    }
    (void)!::write(report[1], text.data(), text.size());
    _exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) text += " (child died)";
  return text;
}

}  // namespace kolve::commands::testing
