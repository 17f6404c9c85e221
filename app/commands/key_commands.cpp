#include "commands/key_commands.hpp"

#include "commands/arguments.hpp"

namespace kolve::commands {

Reply ai_set_key(const std::string& provider, const std::string& key, KeyStore& store) {
  auto entry = open_key_entry(provider);
  if (auto* err = std::get_if<std::string>(&entry)) return Reply::reject_text(*err);
  if (auto err = check_key_for_storing(key)) return Reply::reject_text(*err);
  if (auto err = store.store(std::get<KeyEntry>(entry), key)) return Reply::reject_text(*err);
  return Reply::resolve(nullptr);
}

Reply ai_key_status(const std::string& provider, KeyStore& store) {
  try {
    KeyLookup found = read_api_key(provider, store);
    const bool present = found.key.has_value();
    if (found.key) wipe(*found.key);
    return Reply::resolve(present);
  } catch (...) {
    return Reply::resolve(false);
  }
}

Reply ai_delete_key(const std::string& provider, KeyStore& store) {
  auto entry = open_key_entry(provider);
  if (auto* err = std::get_if<std::string>(&entry)) return Reply::reject_text(*err);
  if (auto err = store.remove(std::get<KeyEntry>(entry))) return Reply::reject_text(*err);
  return Reply::resolve(nullptr);
}

Reply ai_set_key_command(const nlohmann::json& args, KeyStore& store) {
  auto provider = decode_string(args, "ai_set_key", "provider");
  if (failed(provider)) return Reply::reject_text(error_text(provider));
  auto key = decode_string(args, "ai_set_key", "key");
  if (failed(key)) return Reply::reject_text(error_text(key));
  Reply reply = ai_set_key(value_of(provider), value_of(key), store);
  wipe(value_of(key));
  return reply;
}

Reply ai_key_status_command(const nlohmann::json& args, KeyStore& store) {
  auto provider = decode_string(args, "ai_key_status", "provider");
  if (failed(provider)) return Reply::reject_text(error_text(provider));
  return ai_key_status(value_of(provider), store);
}

Reply ai_delete_key_command(const nlohmann::json& args, KeyStore& store) {
  auto provider = decode_string(args, "ai_delete_key", "provider");
  if (failed(provider)) return Reply::reject_text(error_text(provider));
  return ai_delete_key(value_of(provider), store);
}

}  // namespace kolve::commands
