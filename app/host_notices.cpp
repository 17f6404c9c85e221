#include "host_notices.hpp"

namespace kolve::host {

void HostNotices::push(const std::vector<std::string>& texts) {
  std::lock_guard lock(mutex_);
  for (const auto& t : texts)
    if (!t.empty()) texts_.push_back(t);
}

std::vector<std::string> HostNotices::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all;
  all.swap(texts_);
  return all;
}

void tell_user(platform::App& app, const std::vector<std::string>& texts) {
  bool any = false;
  for (const auto& t : texts) any = any || !t.empty();
  if (!any) return;
  if (auto notices = app.state<HostNotices>()) notices->push(texts);
  try {
    app.emit(kNoticesEvent, nullptr);
  } catch (...) {
  }
}

platform::CommandResult take_host_notices(platform::App& app) {
  auto notices = app.state<HostNotices>();
  if (!notices) return platform::json::array();
  return platform::json(notices->take());
}

}  // namespace kolve::host
