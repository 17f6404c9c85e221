// Sentences the host has for the user outside any command's answer (a save
// mended at start, a file named on the command line that could not be
// opened): they wait in HostNotices until the web UI takes them, and an
// event says that some arrived.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace kolve::host {

class HostNotices {
 public:
  void push(const std::vector<std::string>& texts);
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// Parks the texts (empty ones left out) and emits kolve://notices when any remain.
void tell_user(platform::App& app, const std::vector<std::string>& texts);

// Command body: the waiting texts, leaving none.
platform::CommandResult take_host_notices(platform::App& app);

inline constexpr const char* kNoticesEvent = "kolve://notices";

}  // namespace kolve::host
