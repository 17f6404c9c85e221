/*
 * Stores, probes and deletes the API key of a provider through a KeyStore. The *_command functions
 * decode the JSON arguments and pass them to the bodies. The key itself never appears in a reply:
 * status answers only true or false.
 */
#include "commands/key_commands.hpp"

namespace kolve::commands {

CommandResult ai_set_key(const std::string& provider, const std::string& key, KeyStore& store) {
  auto entry = open_key_entry(provider);
  if (!entry) return err(std::move(entry).error());
  // Checked before the store is touched, so a refused key leaves an existing entry as it was.
  if (auto refusal = check_key_for_storing(key)) return err_text(*refusal);
  if (auto failed = store.store(*entry, key)) return err(std::move(*failed));
  return json(nullptr);
}

// Never answers with an error: a refused provider name, a failed read, a locked store or an
// exception all come out as false, the same as no key.
CommandResult ai_key_status(const std::string& provider, KeyStore& store) {
  try {
    KeyLookup found = read_api_key(provider, store);
    const bool present = found.key.has_value();
    if (found.key) wipe(*found.key);
    return json(present);
  } catch (...) {
    return json(false);
  }
}

CommandResult ai_delete_key(const std::string& provider, KeyStore& store) {
  auto entry = open_key_entry(provider);
  if (!entry) return err(std::move(entry).error());
  if (auto failed = store.remove(*entry)) return err(std::move(*failed));
  return json(nullptr);
}

CommandResult ai_set_key_command(const nlohmann::json& args, KeyStore& store) {
  ArgReader in("ai_set_key", args);
  auto provider = in.string("provider");
  if (!provider) return err(provider.error());
  auto key = in.string("key");
  if (!key) return err(key.error());
  CommandResult reply = ai_set_key(*provider, *key, store);
  // Clears the copy decoded here, whether the key was stored or refused; the reply is built first
  // because the body still needs the key.
  wipe(*key);
  return reply;
}

CommandResult ai_key_status_command(const nlohmann::json& args, KeyStore& store) {
  auto provider = ArgReader("ai_key_status", args).string("provider");
  if (!provider) return err(provider.error());
  return ai_key_status(*provider, store);
}

CommandResult ai_delete_key_command(const nlohmann::json& args, KeyStore& store) {
  auto provider = ArgReader("ai_delete_key", args).string("provider");
  if (!provider) return err(provider.error());
  return ai_delete_key(*provider, store);
}

}  // namespace kolve::commands
