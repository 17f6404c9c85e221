/*
 * Builds and checks the description of a key entry, vets keys before they are stored, and reads
 * them back through whichever KeyStore is passed in. Each read first goes through open_key_entry,
 * so a name over its limit never reaches the store.
 */
#include <string.h>

#include "commands/key_store.hpp"

namespace kolve::commands {

namespace {

std::string too_long(const char* attribute, size_t limit) {
  return std::string("Attribute '") + attribute + "' is longer than platform limit of " + std::to_string(limit) +
         " chars";
}

// UTF-16 code units of valid UTF-8 text: one per character, two above U+FFFF.
size_t utf16_units(const std::string& text) {
  // Counts lead bytes only: "é€😀" is 2 + 3 + 4 bytes but 1 + 1 + 2 = 4 units.
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Works on bytes: 0x20 and up pass except 0x7F, and the C2 pair is tested only when a second byte
// exists.
bool has_control_character(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

Result<KeyEntry> open_key_entry(const std::string& provider) {
  // Provider "x" gives the target "x.kolve-ai". The limits below compare byte lengths.
  KeyEntry entry{provider, provider + "." + kKeyServiceName, "Kolve AI API key"};
  auto refused = [](std::string text) { return err(Error::shown(std::move(text))); };
  if (entry.provider.size() > 513) return refused(too_long("user", 513));
  if (entry.target.empty()) return refused("Attribute target is invalid: cannot be empty");
  if (entry.target.size() > 32767) return refused(too_long("target", 32767));
  if (entry.comment.size() > 256) return refused(too_long("comment", 256));
  return entry;
}

std::optional<std::string> check_key_for_storing(const std::string& key) {
  // Two bytes per unit, so 1280 units just fit and 1281 are refused.
  if (utf16_units(key) * 2 > 2560) return too_long("password encoded as UTF-16", 2560);
  if (has_control_character(key)) return std::string(kKeyControlCharacterMessage);
  return std::nullopt;
}

KeyLookup read_api_key(const std::string& provider, KeyStore& store) {
  auto entry = open_key_entry(provider);
  if (!entry) return {std::nullopt, entry.error().message};
  return store.read(*entry);
}

// Tells apart an entry that cannot be opened, which is reported, from a failed read, whose error
// text is dropped. Exceptions from the store also end as an empty result.
StoredKey stored_key_for(const std::string& provider, KeyStore& store) {
  auto entry = open_key_entry(provider);
  if (!entry) return {std::nullopt, entry.error().message};
  try {
    KeyLookup found = store.read(*entry);
    return {std::move(found.key), std::nullopt};
  } catch (...) {
    return {};
  }
}

void wipe(std::string& secret) {
  // explicit_bzero is not optimized away as a plain memset may be. It must run before clear(),
  // which sets the size to 0 and would leave nothing to overwrite.
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace kolve::commands
