#pragma once
// The skipped-version record, update.json in the folder Kolve under the
// user's configuration folder.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_result.hpp"

namespace kolve::commands {

// From the environment: $XDG_CONFIG_HOME (when absolute), else $HOME/.config,
// else the user's home from the password database; the temporary folder
// ($TMPDIR, else /tmp) when none of them is known. Never fails.
std::string update_state_path();
// The same from given folders: the configuration folder when known, else the
// temporary folder.
std::string update_state_path_in(const std::optional<std::string>& config_dir, const std::string& temp_dir);

// Reads the content of update.json strictly: a JSON object whose `skipped` is
// a string or null (other members ignored, a second `skipped` refused) or a
// one-element array of that value; white space around it. Anything else, a
// byte-order mark and text that is not UTF-8 included, gives none.
std::optional<std::string> read_skipped_version(std::string_view text);
// The file's content: {"skipped": version} with a two-space indent, no final
// line break.
std::string write_update_state(const std::string& version);

// The most update_get_skipped reads: a longer file reads as nothing skipped.
inline constexpr std::size_t kUpdateStateMaxBytes = 64 * 1024;

// Command bodies.
CommandResult update_get_skipped_at(const std::string& path);
CommandResult update_set_skipped_at(const std::string& path, const std::string& version);
CommandResult update_get_skipped();
CommandResult update_set_skipped(const std::string& version);
CommandResult update_set_skipped_command(const nlohmann::json& args);

}  // namespace kolve::commands
