// The program's command table. Each entry names its arguments in decoding
// order; the dispatcher checks them before the body runs. An entry without a
// body answers "command NAME is not available yet".
#include "lib.hpp"
#include "openfiles.hpp"

namespace kolve::host {
namespace {

using A = ArgType;

// Commands that only an automated test run offers (started with --automation).
void add_automation_commands(std::vector<CommandEntry>& table) {
  // Sends `count` numbered messages on `on`, then resolves with `count`.
  table.push_back({"automation_channel_burst", Mode::async, {{"count", A::count}, {"on", A::channel}}, {},
                   [](const json& args, platform::Resolver resolver) {
                     auto on = platform::ArgReader("automation_channel_burst", args).channel("on", resolver);
                     std::uint64_t count = args["count"].get<std::uint64_t>();
                     for (std::uint64_t i = 0; i < count; ++i) on->send_value(json(i));
                     resolver.resolve(count);
                   }});
  // Answers the same arguments back, on the main thread.
  table.push_back({"automation_echo", Mode::sync, {}, [](const json& args) -> CommandResult { return args; }, {}});
  // A body that throws: the call must still be answered.
  table.push_back({"automation_throw", Mode::async, {}, {}, [](const json&, platform::Resolver) {
                     throw std::runtime_error("deliberate failure");
                   }});
}

}  // namespace

const std::vector<CommandEntry>& command_table(platform::App& app) {
  static const std::vector<CommandEntry> table = [&app] {
    std::vector<CommandEntry> t = {
        {"analyze_tree", Mode::async, {{"tree", A::value}}, {}, {}},
        {"analyze_curve", Mode::async, {{"tree", A::value}, {"numPoints", A::count}}, {}, {}},
        {"analyze_process", Mode::async, {{"tree", A::value}}, {}, {}},
        {"read_file", Mode::sync, {{"path", A::string}}, {}, {}},
        {"write_file", Mode::sync, {{"path", A::string}, {"contents", A::string}}, {}, {}},
        {"write_file_base64", Mode::sync, {{"path", A::string}, {"b64", A::string}}, {}, {}},
        {"open_url", Mode::sync, {{"url", A::string}}, {}, {}},
        {"take_pending_open_files", Mode::sync, {},
         [&app](const json&) { return take_pending_open_files(app); }, {}},
        {"open_installer", Mode::sync, {{"path", A::string}}, {}, {}},
        {"update_get_skipped", Mode::sync, {}, {}, {}},
        {"update_set_skipped", Mode::sync, {{"version", A::string}}, {}, {}},
        {"check_update", Mode::async, {}, {}, {}},
        {"download_update", Mode::async, {{"url", A::string}}, {}, {}},
        {"ai_set_key", Mode::sync, {{"provider", A::string}, {"key", A::string}}, {}, {}},
        {"ai_key_status", Mode::sync, {{"provider", A::string}}, {}, {}},
        {"ai_delete_key", Mode::sync, {{"provider", A::string}}, {}, {}},
        {"ai_cancel", Mode::sync, {{"docId", A::string}}, {}, {}},
        {"ai_list_models", Mode::async,
         {{"provider", A::string}, {"baseUrl", A::string}, {"key", A::optional_string}, {"proxy", A::optional_string}},
         {}, {}},
        {"ai_test", Mode::async,
         {{"provider", A::string},
          {"model", A::string},
          {"baseUrl", A::string},
          {"key", A::optional_string},
          {"proxy", A::optional_string}},
         {}, {}},
        {"ai_chat", Mode::async,
         {{"docId", A::string},
          {"provider", A::string},
          {"model", A::string},
          {"baseUrl", A::string},
          {"messages", A::value},
          {"key", A::optional_string},
          {"thinking", A::boolean},
          {"json", A::boolean},
          {"tools", A::optional_value},
          {"toolChoice", A::optional_string},
          {"search", A::optional_boolean},
          {"proxy", A::optional_string},
          {"on", A::channel}},
         {}, {}},
    };
    if (app.automation()) add_automation_commands(t);
    return t;
  }();
  return table;
}

}  // namespace kolve::host
