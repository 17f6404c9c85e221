#pragma once
// A second Unix user made for one test and removed after it, to play the
// other local user of a shared machine. Making one needs root and useradd;
// where the machine cannot, the test is skipped with the reason, and fails
// under CI (CI=true), where nothing may skip silently.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kolve::commands::testing {

inline int run_quietly(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ThrowawayUser {
 public:
  // Empty with the reason in `why_not` when no user could be made.
  static std::optional<ThrowawayUser> make(std::string& why_not) {
    if (::geteuid() != 0) {
      why_not = "making a second user needs root";
      return std::nullopt;
    }
    if (run_quietly("command -v useradd") != 0 || run_quietly("command -v userdel") != 0) {
      why_not = "useradd/userdel not installed";
      return std::nullopt;
    }
    const std::string name = "kolvet" + std::to_string(::getpid());
    // Parallel tests take turns on /etc/passwd's lock.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (run_quietly("useradd --no-create-home --shell /usr/sbin/nologin --user-group " + name) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    struct passwd* pw = ::getpwnam(name.c_str());
    if (!pw) {
      why_not = "useradd could not make the user " + name;
      return std::nullopt;
    }
    return ThrowawayUser(name, pw->pw_uid, pw->pw_gid);
  }

  ThrowawayUser(ThrowawayUser&& other) noexcept : name_(std::move(other.name_)), uid_(other.uid_), gid_(other.gid_) {
    other.name_.clear();
  }
  ~ThrowawayUser() {
    if (name_.empty()) return;
    for (int attempt = 0; attempt < 50 && run_quietly("userdel " + name_) != 0; ++attempt) {
      if (!::getpwnam(name_.c_str())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // In a forked child: becomes this user for good.
  bool become() const { return ::setgroups(0, nullptr) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0; }

 private:
  ThrowawayUser(std::string name, uid_t uid, gid_t gid) : name_(std::move(name)), uid_(uid), gid_(gid) {}
  std::string name_;
  uid_t uid_;
  gid_t gid_;
};

inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace kolve::commands::testing

// Makes `var` a ThrowawayUser, or skips (outside CI) / fails (in CI) naming
// what is missing. `var` is the name declared, so it takes no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KOLVE_THROWAWAY_USER(var)                                                                \
  std::string var##_why_not;                                                                     \
  auto var##_made = ::kolve::commands::testing::ThrowawayUser::make(var##_why_not);              \
  if (!var##_made) {                                                                             \
    if (::kolve::commands::testing::in_ci()) FAIL() << "needs a second user: " << var##_why_not; \
    GTEST_SKIP() << "needs a second user: " << var##_why_not;                                    \
  }                                                                                              \
  const ::kolve::commands::testing::ThrowawayUser& var = *var##_made
// NOLINTEND(bugprone-macro-parentheses)
