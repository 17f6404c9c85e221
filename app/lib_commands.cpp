// The program's command table. Each entry names its arguments in decoding
// order; the dispatcher checks them before the body runs (for an async entry,
// on the worker). An entry without a body answers "command NAME is not
// available yet".
//
// Wiring a body: put the function in the entry's sync or async slot, e.g.
//   {"read_file", Mode::sync, {{"path", A::string}}, commands::read_file, {}},
//   {"analyze_tree", Mode::async, {{"tree", A::value}}, {}, commands::analyze_tree},
// with
//   CommandResult read_file(const json& args);                          // main thread
//   void analyze_tree(const json& args, platform::Resolver resolver);   // worker pool
// Every body answers with a Result (kolve/result.hpp). Arguments of type
// `value` (a Tree, a list of messages) are only checked for presence; the
// body reads them with ArgReader::get<T>, whose error is the same argument
// error.
#include <system_error>
#include <thread>

#include <kolve/error_codes.hpp>

#include "commands/analysis_cancel.hpp"
#include "commands/analysis_commands.hpp"
#include "commands/analysis_run.hpp"
#include "commands/file_commands.hpp"
#include "commands/file_parts.hpp"
#include "commands/key_commands.hpp"
#include "commands/key_store.hpp"
#include "commands/update_state.hpp"
#include "kolve/ai/commands.hpp"
#include "kolve/update/commands.hpp"
#include "kolve/update/download.hpp"
#include "lib.hpp"
#include "host_notices.hpp"
#include "openfiles.hpp"

namespace kolve::host {
namespace {

using A = ArgType;

// ---- What the bodies get from the host ----

// What the AI commands get from the host: the keys of the credential store.
const ai::AiServices& ai_services() {
  static const ai::AiServices services = [] {
    ai::AiServices s;
    s.keys = [](const std::string& provider) {
      auto stored = commands::stored_key_for(provider);
      return ai::KeyLookup{std::move(stored.key), std::move(stored.open_failure)};
    };
    return s;
  }();
  return services;
}

// A body that answers through the resolver from where the entry's mode runs it.
template <class Body>
AsyncBody answered_by(Body body) {
  return [body](const json& args, platform::Resolver resolver) { resolver.answer(body(args)); };
}

// A key command on the credential store's queue, with the default store.
AsyncBody key_body(CommandResult (*body)(const nlohmann::json& args, commands::KeyStore& store)) {
  return answered_by([body](const json& args) { return body(args, commands::default_key_store()); });
}

// An analysis: decoded on the worker, then handed to a blocking job (a thread
// of its own that only waits) which starts the analysis thread and joins it,
// so the pool's workers stay free while the engine runs. A call that names
// its document is registered before the tree is decoded, so a cancel that
// comes while a large tree is still being read stops it too.
AsyncBody analysis_body(commands::AnalysisCommand command) {
  return [command](const json& args, platform::Resolver resolver) {
    std::shared_ptr<commands::RunningAnalysis> running;
    if (args.is_object()) {
      const auto doc_id = args.find("docId");
      if (doc_id != args.end() && doc_id->is_string())
        running = std::make_shared<commands::RunningAnalysis>(doc_id->get<std::string>());
    }
    auto decoded = commands::decode_analysis_call(command, args);
    if (!decoded) return resolver.reject(decoded.error());
    commands::AnalysisCall call = std::move(decoded).value();
    call.running = std::move(running);
    try {
      std::thread([call = std::move(call), resolver]() mutable {
        resolver.answer(commands::run_analysis_call(std::move(call)));
      }).detach();
    } catch (const std::system_error&) {
      resolver.reject(platform::Error::coded(
          codes::kInternal, commands::blocking_task_panicked_text(commands::analysis_failure_prefix(command))));
    }
  };
}

AutomationCommands automation_commands = nullptr;

}  // namespace

void set_automation_commands(AutomationCommands add) { automation_commands = add; }

const std::vector<CommandEntry>& command_table(platform::App& app) {
  static const std::vector<CommandEntry> table = [&app] {
    std::vector<CommandEntry> t = {
        {"analyze_tree",
         Mode::async,
         {{"tree", A::value}, {"packedSets", A::optional_boolean}, {"docId", A::optional_string}},
         {},
         analysis_body(commands::AnalysisCommand::tree)},
        {"analyze_curve",
         Mode::async,
         {{"tree", A::value}, {"numPoints", A::count}, {"docId", A::optional_string}},
         {},
         analysis_body(commands::AnalysisCommand::curve)},
        {"analyze_process",
         Mode::async,
         {{"tree", A::value}, {"withoutCutSets", A::optional_boolean}, {"docId", A::optional_string}},
         {},
         analysis_body(commands::AnalysisCommand::process)},
        // Stops the analyses of one document that run now; answers at once.
        {"cancel_analysis", Mode::sync, {{"docId", A::string}}, commands::cancel_analysis_command, {}},
        {"read_file", Mode::sync, {{"path", A::string}}, commands::read_file_command, {}},
        {"write_file", Mode::sync, {{"path", A::string}, {"contents", A::string}}, commands::write_file_command, {}},
        {"write_file_base64",
         Mode::sync,
         {{"path", A::string}, {"b64", A::string}},
         commands::write_file_base64_command,
         {}},
        // A large binary file in parts (commands/file_parts.hpp); the finish writes it off the main thread.
        {"write_file_begin", Mode::sync, {{"path", A::string}}, commands::write_file_begin_command, {}},
        {"write_file_part", Mode::sync, {{"id", A::count}, {"b64", A::string}}, commands::write_file_part_command, {}},
        {"write_file_finish", Mode::async, {{"id", A::count}}, {}, answered_by(commands::write_file_finish_command)},
        {"write_file_abort", Mode::sync, {{"id", A::count}}, commands::write_file_abort_command, {}},
        {"open_url",
         Mode::sync,
         {{"url", A::string}},
         [](const json& args) { return commands::open_url_command(args); },
         {}},
        {"take_pending_open_files", Mode::sync, {}, [&app](const json&) { return take_pending_open_files(app); }, {}},
        {"take_host_notices", Mode::sync, {}, [&app](const json&) { return take_host_notices(app); }, {}},
        {"open_installer",
         Mode::sync,
         {{"path", A::string}},
         [](const json& args) { return update::open_installer_command(args["path"].get<std::string>()); },
         {}},
        {"update_get_skipped", Mode::sync, {}, [](const json&) { return commands::update_get_skipped(); }, {}},
        {"update_set_skipped", Mode::sync, {{"version", A::string}}, commands::update_set_skipped_command, {}},
        {"check_update",
         Mode::long_running,
         {},
         {},
         [](const json&, platform::Resolver resolver) { resolver.answer(update::check_update_command()); }},
        {"download_update",
         Mode::long_running,
         {{"url", A::string}},
         {},
         [](const json& args, platform::Resolver resolver) {
           auto emit = [&resolver](std::string_view event, const json& payload) { resolver.emit(event, payload); };
           resolver.answer(update::download_update_command(args["url"].get<std::string>(), emit));
         }},
        {"cancel_download",
         Mode::sync,
         {},
         [](const json&) -> CommandResult {
           update::cancel_download();
           return json(nullptr);
         },
         {}},
        {"ai_set_key",
         Mode::key_store,
         {{"provider", A::string}, {"key", A::string}},
         {},
         key_body(commands::ai_set_key_command)},
        {"ai_key_status", Mode::key_status, {{"provider", A::string}}, {}, key_body(commands::ai_key_status_command)},
        {"ai_delete_key", Mode::key_store, {{"provider", A::string}}, {}, key_body(commands::ai_delete_key_command)},
        // The AI commands decode their own arguments in their order (the
        // messages' shape included); ai_chat decodes its channel last.
        {"ai_cancel", Mode::sync, {}, [](const json& args) { return ai::ai_cancel_command(args); }, {}},
        {"ai_list_models",
         Mode::long_running,
         {},
         {},
         [](const json& args, platform::Resolver resolver) {
           resolver.answer(ai::ai_list_models_command(args, ai_services()));
         }},
        {"ai_test",
         Mode::long_running,
         {},
         {},
         [](const json& args, platform::Resolver resolver) {
           resolver.answer(ai::ai_test_command(args, ai_services()));
         }},
        {"ai_chat",
         Mode::long_running,
         {},
         {},
         [](const json& args, platform::Resolver resolver) {
           ai::ChannelDecoder decode_on = [&]() -> platform::Result<ai::ChannelSink> {
             auto on = platform::read_channel(platform::ArgReader("ai_chat", args), "on", resolver);
             if (!on) return platform::err(std::move(on).error());
             platform::Channel channel = *on;
             return ai::ChannelSink(
                 [channel](const std::string& text) { return channel.send(std::string_view(text)); });
           };
           resolver.answer(ai::ai_chat_command(args, decode_on, ai_services()));
         }},
    };
    if (app.automation() && automation_commands) automation_commands(t);
    return t;
  }();
  return table;
}

}  // namespace kolve::host
