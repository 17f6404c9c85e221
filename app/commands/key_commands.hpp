/*
 * Each command comes as a body with decoded arguments and as a wrapper taking the call's JSON
 * object; both accept another KeyStore in place of the default one.
 */
#pragma once
// The API-key commands: ai_set_key, ai_key_status, ai_delete_key.
#include <nlohmann/json.hpp>
#include <string>

#include "commands/key_store.hpp"
#include "commands/command_result.hpp"

namespace kolve::commands {

CommandResult ai_set_key(const std::string& provider, const std::string& key, KeyStore& store = default_key_store());
// Replies true or false; false also covers a store that could not be read.
CommandResult ai_key_status(const std::string& provider, KeyStore& store = default_key_store());
CommandResult ai_delete_key(const std::string& provider, KeyStore& store = default_key_store());

CommandResult ai_set_key_command(const nlohmann::json& args, KeyStore& store = default_key_store());
CommandResult ai_key_status_command(const nlohmann::json& args, KeyStore& store = default_key_store());
CommandResult ai_delete_key_command(const nlohmann::json& args, KeyStore& store = default_key_store());

}  // namespace kolve::commands
