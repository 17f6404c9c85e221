#pragma once
// The store of the AI services' API keys: one entry per provider id under the
// service name kolve-ai, kept by the desktop's credential store. Keys are never
// logged and never written anywhere else.
#include <kolve/result.hpp>
#include <optional>
#include <string>

namespace kolve::commands {

inline constexpr const char* kKeyServiceName = "kolve-ai";
inline constexpr const char* kNoEntryMessage = "No matching entry found in secure storage";
inline constexpr const char* kNotUtf8Message = "Data is not UTF-8 encoded";
// The start of the failure text when the store stayed locked: its unlock
// prompt was cancelled by the user (or could not be shown).
inline constexpr const char* kKeyStoreLockedPrefix = "Platform secure storage stayed locked: ";
inline constexpr const char* kKeyControlCharacterMessage =
    "API Key 含有控制字符（如换行、回车或制表符），未保存；请检查后重新输入";

// The description of one provider's entry; nothing is read or written yet.
struct KeyEntry {
  std::string provider;  // the user name of the entry
  std::string target;    // provider + "." + service name
  std::string comment;   // informational, never read back
};

// Builds the entry and checks the limits of its names; the refusal (only
// shown) names the attribute and the limit.
Result<KeyEntry> open_key_entry(const std::string& provider);
// The limit of the key itself (2560 bytes as UTF-16) and the refusal of
// control characters, checked before anything is written.
std::optional<std::string> check_key_for_storing(const std::string& key);

struct KeyLookup {
  std::optional<std::string> key;  // set on success
  std::string error;               // the failure text otherwise
};

// A failure of the store itself carries its code (key_store_unreachable,
// key_store_locked, key_store_failed) with the store's text.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // Creates or replaces the entry; the failure on error.
  virtual std::optional<Error> store(const KeyEntry& entry, const std::string& key) = 0;
  virtual KeyLookup read(const KeyEntry& entry) = 0;
  // Deletes the entry; kNoEntryMessage (without a code) when there is none.
  virtual std::optional<Error> remove(const KeyEntry& entry) = 0;
};

// The Secret Service backend (libsecret), shared by the whole process.
KeyStore& default_key_store();

// Reads the stored key of a provider (for commands called without a key).
KeyLookup read_api_key(const std::string& provider, KeyStore& store = default_key_store());

// What the AI commands called without a key get from the store: the stored
// key when the entry opens and reads; `open_failure` when the entry cannot
// even be opened (the provider id over its limit); neither when nothing
// readable is stored.
struct StoredKey {
  std::optional<std::string> key;
  std::optional<std::string> open_failure;
};
StoredKey stored_key_for(const std::string& provider, KeyStore& store = default_key_store());

// Overwrites the characters of a string that held a key before it goes away.
void wipe(std::string& secret);

}  // namespace kolve::commands
