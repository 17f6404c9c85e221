/*
 * Collects the application's callbacks and switches in one parts record, each setter returning the
 * builder so that calls chain. Setting the same callback again replaces the earlier one. The
 * process's arguments are read separately, from procfs.
 */
#include <fstream>
#include <iterator>

#include "platform/app.hpp"

namespace kolve::platform {

Builder Builder::default_builder() { return Builder(); }

Builder& Builder::single_instance(SecondInstanceCallback cb) {
  parts_.on_second_instance = std::move(cb);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  parts_.setup = std::move(hook);
  return *this;
}
Builder& Builder::on_menu_event(MenuListener listener) {
  parts_.menu = std::move(listener);
  return *this;
}
Builder& Builder::dialog_plugin() {
  parts_.dialogs = true;
  return *this;
}
Builder& Builder::invoke_handler(AppInvokeHandler handler) {
  parts_.invoke = std::move(handler);
  return *this;
}

Builder& Builder::automation_switch() {
  parts_.automation_switch = true;
  return *this;
}

std::vector<std::string> process_arguments() {
  // Each argument ends with a NUL byte. An unreadable file gives an empty list.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    // "a\0\0b\0" gives "a", "" and "b": empty arguments are kept, and the final NUL adds none.
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace kolve::platform
