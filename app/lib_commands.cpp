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
// Arguments of type `value` (a Tree, a list of messages) are only checked for
// presence; the body reads them with platform::ArgReader::get<T>, whose error
// is the same argument-error text.
#include <system_error>
#include <thread>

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

// ---- Adapters from the bodies of app/commands to the table's body types ----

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

CommandResult ai_result(const ai::CommandResult& r) {
  if (r.ok) return r.value;
  return platform::err(json(r.error));
}

void ai_answer(const platform::Resolver& resolver, const ai::CommandResult& r) {
  if (r.ok) resolver.resolve(r.value);
  else resolver.reject(json(r.error));
}

CommandResult update_result(const update::CommandAnswer& a) {
  if (a.ok()) return update::answer_value(a);
  return platform::err(update::rejection_value(a));
}

void update_answer(const platform::Resolver& resolver, const update::CommandAnswer& a) {
  if (a.ok()) resolver.resolve(update::answer_value(a));
  else resolver.reject(update::rejection_value(a));
}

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

// A key command on the credential store's queue, with the default store.
AsyncBody key_body(commands::Reply (*body)(const nlohmann::json& args, commands::KeyStore& store)) {
  return [body](const json& args, platform::Resolver resolver) {
    answer(resolver, body(args, commands::default_key_store()));
  };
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
    if (auto* reply = std::get_if<commands::Reply>(&decoded)) return answer(resolver, *reply);
    auto& call = std::get<commands::AnalysisCall>(decoded);
    call.running = std::move(running);
    try {
      std::thread([call = std::move(call), resolver]() mutable {
        answer(resolver, commands::run_analysis_call(std::move(call)));
      }).detach();
    } catch (const std::system_error&) {
      resolver.reject(commands::blocking_task_panicked_text(commands::analysis_failure_prefix(command)));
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
        {"cancel_analysis", Mode::sync, {{"docId", A::string}}, sync_reply(commands::cancel_analysis_command), {}},
        {"read_file", Mode::sync, {{"path", A::string}}, sync_reply(commands::read_file_command), {}},
        {"write_file",
         Mode::sync,
         {{"path", A::string}, {"contents", A::string}},
         sync_reply(commands::write_file_command),
         {}},
        {"write_file_base64",
         Mode::sync,
         {{"path", A::string}, {"b64", A::string}},
         sync_reply(commands::write_file_base64_command),
         {}},
        // A large binary file in parts (commands/file_parts.hpp); the finish writes it off the main thread.
        {"write_file_begin", Mode::sync, {{"path", A::string}}, sync_reply(commands::write_file_begin_command), {}},
        {"write_file_part",
         Mode::sync,
         {{"id", A::count}, {"b64", A::string}},
         sync_reply(commands::write_file_part_command),
         {}},
        {"write_file_finish",
         Mode::async,
         {{"id", A::count}},
         {},
         [](const json& args, platform::Resolver resolver) {
           answer(resolver, commands::write_file_finish_command(args));
         }},
        {"write_file_abort", Mode::sync, {{"id", A::count}}, sync_reply(commands::write_file_abort_command), {}},
        {"open_url",
         Mode::sync,
         {{"url", A::string}},
         [](const json& args) { return to_result(commands::open_url_command(args)); },
         {}},
        {"take_pending_open_files", Mode::sync, {}, [&app](const json&) { return take_pending_open_files(app); }, {}},
        {"take_host_notices", Mode::sync, {}, [&app](const json&) { return take_host_notices(app); }, {}},
        {"open_installer",
         Mode::sync,
         {{"path", A::string}},
         [](const json& args) {
           return update_result(update::open_installer_command(args["path"].get<std::string>()));
         },
         {}},
        {"update_get_skipped",
         Mode::sync,
         {},
         [](const json&) { return to_result(commands::update_get_skipped()); },
         {}},
        {"update_set_skipped",
         Mode::sync,
         {{"version", A::string}},
         sync_reply(commands::update_set_skipped_command),
         {}},
        {"check_update",
         Mode::long_running,
         {},
         {},
         [](const json&, platform::Resolver resolver) { update_answer(resolver, update::check_update_command()); }},
        {"download_update",
         Mode::long_running,
         {{"url", A::string}},
         {},
         [](const json& args, platform::Resolver resolver) {
           auto emit = [&resolver](std::string_view event, const json& payload) { resolver.emit(event, payload); };
           update_answer(resolver, update::download_update_command(args["url"].get<std::string>(), emit));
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
        {"ai_cancel",
         Mode::sync,
         {},
         [](const json& args) -> CommandResult { return ai_result(ai::ai_cancel_command(args)); },
         {}},
        {"ai_list_models",
         Mode::long_running,
         {},
         {},
         [](const json& args, platform::Resolver resolver) {
           ai_answer(resolver, ai::ai_list_models_command(args, ai_services()));
         }},
        {"ai_test",
         Mode::long_running,
         {},
         {},
         [](const json& args, platform::Resolver resolver) {
           ai_answer(resolver, ai::ai_test_command(args, ai_services()));
         }},
        {"ai_chat",
         Mode::long_running,
         {},
         {},
         [](const json& args, platform::Resolver resolver) {
           ai::ChannelDecoder decode_on = [&]() -> ai::ChannelDecoding {
             auto on = platform::ArgReader("ai_chat", args).channel("on", resolver);
             if (!on) return {std::nullopt, on.error().get<std::string>()};
             platform::Channel channel = *on;
             return {
                 ai::ChannelSink([channel](const std::string& text) { return channel.send(std::string_view(text)); }),
                 ""};
           };
           ai_answer(resolver, ai::ai_chat_command(args, decode_on, ai_services()));
         }},
    };
    if (app.automation() && automation_commands) automation_commands(t);
    return t;
  }();
  return table;
}

}  // namespace kolve::host
