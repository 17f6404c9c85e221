// The program built for the end-to-end tests: the same host, with the
// switch --automation (WebDriver may drive the page) and the commands that
// only an automated test run offers.
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "kolve/update/settings.hpp"
#include "lib.hpp"

namespace kolve::host {
namespace {

using A = ArgType;

void add_automation_commands(std::vector<CommandEntry>& table) {
  // Sends `count` numbered messages on `on`, then resolves with `count`.
  table.push_back({"automation_channel_burst",
                   Mode::async,
                   {{"count", A::count}, {"on", A::channel}},
                   {},
                   [](const json& args, platform::Resolver resolver) {
                     auto on =
                         platform::read_channel(platform::ArgReader("automation_channel_burst", args), "on", resolver);
                     std::uint64_t count = args["count"].get<std::uint64_t>();
                     for (std::uint64_t i = 0; i < count; ++i) on->send_value(json(i));
                     resolver.resolve(count);
                   }});
  // Answers the same arguments back, on the main thread.
  table.push_back({"automation_echo", Mode::sync, {}, [](const json& args) -> CommandResult { return args; }, {}});
  // The same from its worker: the answer goes through the page's queue, as every async answer does.
  table.push_back(
      {"automation_echo_async", Mode::async, {}, {}, [](const json& args, platform::Resolver r) { r.resolve(args); }});
  // Answers after `ms` milliseconds on its worker (work still running at exit).
  table.push_back({"automation_sleep", Mode::async, {{"ms", A::count}}, {}, [](const json& args, platform::Resolver r) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(args["ms"].get<std::uint64_t>()));
                     r.resolve(nullptr);
                   }});
  // A body that throws: the call must still be answered.
  table.push_back({"automation_throw", Mode::async, {}, {}, [](const json&, platform::Resolver) {
                     throw std::runtime_error("deliberate failure");
                   }});
}

}  // namespace
}  // namespace kolve::host

int main() {
  // The update suites point the update client at their loopback server.
  if (const char* base = std::getenv("KOLVE_E2E_UPDATE_SERVER"); base && *base) {
    const char* ca = std::getenv("KOLVE_E2E_UPDATE_CA");
    kolve::update::use_test_endpoint({base, ca && *ca ? std::optional<std::string>(ca) : std::nullopt});
  }
  kolve::host::run(kolve::host::add_automation_commands);
}
