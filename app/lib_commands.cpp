// The program's command table. Each entry names its arguments in decoding
// order; the dispatcher checks them before the body runs. An entry without a
// body answers "command NAME is not available yet".
#include <system_error>
#include <thread>

#include "commands/analysis_commands.hpp"
#include "commands/analysis_run.hpp"
#include "commands/file_commands.hpp"
#include "commands/key_commands.hpp"
#include "commands/update_state.hpp"
#include "lib.hpp"
#include "openfiles.hpp"

namespace kolve::host {
namespace {

using A = ArgType;

// ---- Adapters from the bodies of app/commands to the table's body types ----

CommandResult to_result(const commands::Reply& reply) {
  json value = json::parse(reply.json);
  if (reply.ok()) return value;
  return platform::err(std::move(value));
}

void answer(const platform::Resolver& resolver, const commands::Reply& reply) {
  if (reply.ok()) resolver.resolve_json_text(reply.json);
  else resolver.reject_json_text(reply.json);
}

SyncBody sync_reply(commands::Reply (*body)(const json& args)) {
  return [body](const json& args) { return to_result(body(args)); };
}

// An analysis: decoded on the worker, then handed to a blocking job (a thread
// of its own that only waits) which starts the analysis thread and joins it,
// so the pool's workers stay free while the engine runs.
AsyncBody analysis_body(commands::AnalysisCommand command) {
  return [command](const json& args, platform::Resolver resolver) {
    auto decoded = commands::decode_analysis_call(command, args);
    if (auto* reply = std::get_if<commands::Reply>(&decoded)) return answer(resolver, *reply);
    try {
      std::thread([call = std::get<commands::AnalysisCall>(std::move(decoded)), resolver]() mutable {
        answer(resolver, commands::run_analysis_call(std::move(call)));
      }).detach();
    } catch (const std::system_error&) {
      resolver.reject(commands::blocking_task_panicked_text(commands::analysis_failure_prefix(command)));
    }
  };
}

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
        {"analyze_tree", Mode::async, {{"tree", A::value}}, {}, analysis_body(commands::AnalysisCommand::tree)},
        {"analyze_curve", Mode::async, {{"tree", A::value}, {"numPoints", A::count}}, {},
         analysis_body(commands::AnalysisCommand::curve)},
        {"analyze_process", Mode::async, {{"tree", A::value}}, {}, analysis_body(commands::AnalysisCommand::process)},
        {"read_file", Mode::sync, {{"path", A::string}}, sync_reply(commands::read_file_command), {}},
        {"write_file", Mode::sync, {{"path", A::string}, {"contents", A::string}}, sync_reply(commands::write_file_command),
         {}},
        {"write_file_base64", Mode::sync, {{"path", A::string}, {"b64", A::string}},
         sync_reply(commands::write_file_base64_command), {}},
        {"open_url", Mode::sync, {{"url", A::string}}, [](const json& args) { return to_result(commands::open_url_command(args)); },
         {}},
        {"take_pending_open_files", Mode::sync, {},
         [&app](const json&) { return take_pending_open_files(app); }, {}},
        {"open_installer", Mode::sync, {{"path", A::string}}, {}, {}},
        {"update_get_skipped", Mode::sync, {}, [](const json&) { return to_result(commands::update_get_skipped()); }, {}},
        {"update_set_skipped", Mode::sync, {{"version", A::string}}, sync_reply(commands::update_set_skipped_command), {}},
        {"check_update", Mode::async, {}, {}, {}},
        {"download_update", Mode::async, {{"url", A::string}}, {}, {}},
        {"ai_set_key", Mode::sync, {{"provider", A::string}, {"key", A::string}},
         [](const json& args) { return to_result(commands::ai_set_key_command(args)); }, {}},
        {"ai_key_status", Mode::sync, {{"provider", A::string}},
         [](const json& args) { return to_result(commands::ai_key_status_command(args)); }, {}},
        {"ai_delete_key", Mode::sync, {{"provider", A::string}},
         [](const json& args) { return to_result(commands::ai_delete_key_command(args)); }, {}},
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
