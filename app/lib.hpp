// The application host: start-up, the setup hook, menu actions and the
// command dispatcher with its table.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/app.hpp"
#include "platform/args.hpp"

namespace kolve::host {

using platform::CommandResult;
using platform::json;

struct CommandEntry;
// Adds the commands that only an automated test run offers.
using AutomationCommands = void (*)(std::vector<CommandEntry>& table);

// Starts the program; never returns. Exit codes: 0 after the last window
// closed or for a second launch that handed its arguments on, 101 for every
// start-up failure (with a message on standard error). Only a build for the
// end-to-end tests passes `automation`: then, and only then, the switch
// --automation lets WebDriver drive the page and adds those commands.
[[noreturn]] void run(AutomationCommands automation = nullptr);

// ---- Application context ----

// The embedded web content (generated at build time from the UI's output).
const platform::EmbeddedAssetTable& embedded_asset_table();
// Every fixed setting of the program: identity, the window "main", the icon
// and the asset source.
platform::Context generated_context(const platform::EmbeddedAssetTable& assets);

// ---- Setup hook and menu actions ----

platform::Result<bool, std::string> setup_app(platform::App& app);
// The menu-action payload for a native menu item id; none for an unknown id.
std::optional<std::string_view> menu_action_payload(std::string_view item_id);
void emit_menu_action(platform::App& app, std::string_view item_id);

// ---- Command dispatcher ----

// sync: on the main thread. async: a short task on the command pool.
// long_running: a thread of its own (network calls that may take minutes).
// key_store: the credential store's own queue, one call at a time in call
// order, off the main thread (the Secret Service may wait on D-Bus or an
// unlock prompt). key_status: the key-status check's own queue beside it, so
// a save or delete held by an open keyring prompt does not hold the check of
// another provider back.
enum class Mode { sync, async, long_running, key_store, key_status };

enum class ArgType {
  string,
  optional_string,
  boolean,
  optional_boolean,
  count,           // a non-negative whole number
  value,           // any JSON value, required (a Tree, a list of messages: the body reads it)
  optional_value,  // any JSON value; missing or null is none
  channel,
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// Bodies get the call's argument object after the dispatcher has checked
// every argument of the entry's list, in order.
//   sync:  runs on the main thread; its result answers the call.
//   otherwise: runs where the mode says; answers through the resolver.
using SyncBody = std::function<CommandResult(const json& args)>;
using AsyncBody = std::function<void(const json& args, platform::Resolver resolver)>;

struct CommandEntry {
  std::string_view name;
  Mode mode;
  std::vector<ArgSpec> args;
  SyncBody sync;
  AsyncBody async;
};

// The program's command table (built once; `app` lives for the whole run).
// The automation commands are in it when the app runs with automation.
const std::vector<CommandEntry>& command_table(platform::App& app);
void set_automation_commands(AutomationCommands add);

// Checks `args` against `specs` in order; the first failure is the
// argument error.
platform::Result<bool> check_args(std::string_view command, std::span<const ArgSpec> specs, const json& args,
                                  const platform::Resolver* resolver);

bool invoke_handler(platform::App& app, platform::Invocation& call);

}  // namespace kolve::host
