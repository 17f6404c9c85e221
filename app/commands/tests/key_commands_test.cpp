// The checks of the key commands that come before the store is reached; the
// store itself is tested against a real Secret Service (tests/keyring).
#include <gtest/gtest.h>

#include <map>

#include "argument_error.hpp"
#include "commands/key_commands.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;

// Counts what reaches the store; the checks must stop before it.
class CountingStore final : public KeyStore {
 public:
  // Keyed by target, so each provider has one entry and storing again replaces it. Tests read it
  // directly to see exactly what was saved.
  std::map<std::string, std::string> entries;
  // Counts calls rather than entries, so a write shows up even when it leaves the map as it was.
  int writes = 0;
  std::optional<Error> store(const KeyEntry& entry, const std::string& key) override {
    ++writes;
    entries[entry.target] = key;
    return std::nullopt;
  }
  // Looks up with find, not [], so asking for a missing key does not create an entry that a later
  // read would take as stored.
  KeyLookup read(const KeyEntry& entry) override {
    auto it = entries.find(entry.target);
    if (it == entries.end()) return {std::nullopt, kNoEntryMessage};
    return {it->second, ""};
  }
  // erase gives the number of entries removed, 0 or 1; zero becomes the error, so a second delete
  // fails.
  std::optional<Error> remove(const KeyEntry& entry) override {
    return entries.erase(entry.target) ? std::nullopt : std::optional<Error>(Error::shown(kNoEntryMessage));
  }
};

TEST(KeyEntry, TargetIsProviderDotService) {
  auto entry = open_key_entry("deepseek");
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->target, "deepseek.kolve-ai");
  EXPECT_EQ(entry->provider, "deepseek");
}

// The limit is inclusive: 513 characters open, 514 do not. The failure comes from opening the
// entry, before a store is involved.
TEST(KeyEntry, LimitsOfNames) {
  EXPECT_TRUE(open_key_entry(std::string(513, 'p')).ok());
  auto too_long = open_key_entry(std::string(514, 'p'));
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), Error::shown("Attribute 'user' is longer than platform limit of 513 chars"));
}

// The limit holds for the key encoded as UTF-16, two bytes a unit: 1280 units make the 2560 of the
// message. Each accepted length sits exactly on the limit.
TEST(KeyLimits, KeyLengthCountsUtf16Units) {
  CountingStore store;
  const std::string limit_text = "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
  EXPECT_TRUE(ai_set_key("openai", std::string(1280, 'k'), store).ok());
  EXPECT_EQ(reply_value(ai_set_key("openai", std::string(1281, 'k'), store)), limit_text);
  // 640 characters above U+FFFF are 1280 units; one more is over.
  std::string astral;
  for (int i = 0; i < 640; ++i) astral += "\U0001F511";
  EXPECT_TRUE(ai_set_key("openai", astral, store).ok());
  EXPECT_EQ(reply_value(ai_set_key("openai", astral + "k", store)), limit_text);
  // Chinese characters are one unit each though three bytes in UTF-8.
  std::string han;
  // In UTF-8 this key is 3840 bytes, so a check that counted UTF-8 bytes against 2560 would refuse
  // it.
  for (int i = 0; i < 1280; ++i) han += "\u94a5";
  EXPECT_TRUE(ai_set_key("openai", han, store).ok());
  // Three of the five keys fit; the two refused ones never reached the store.
  EXPECT_EQ(store.writes, 3);
}

TEST(KeyLimits, ControlCharactersAreRefused) {
  CountingStore store;
  // The NUL case passes its length, 6, because the text would otherwise end at "sk". U+0085 is two
  // bytes in UTF-8, C2 85, neither an ASCII control, so the check has to see characters and not
  // single bytes.
  for (std::string key : {std::string("sk-abc\n"), std::string("sk-\rabc"), std::string("sk\0abc", 6),
                          std::string("sk-\tabc"), std::string("sk-\x7f"), std::string("sk-\u0085")}) {
    CommandResult r = ai_set_key("qwen", key, store);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(reply_value(r), kKeyControlCharacterMessage);
  }
  EXPECT_EQ(store.writes, 0);
  // Blanks and other characters are stored as given, also the empty key.
  EXPECT_TRUE(ai_set_key("qwen", " sk-abc ", store).ok());
  EXPECT_EQ(store.entries["qwen.kolve-ai"], " sk-abc ");
  EXPECT_TRUE(ai_set_key("qwen", "", store).ok());
  // The entry held " sk-abc " until now, so the empty text shows that an empty key replaces the
  // old one and does not delete or skip it.
  EXPECT_EQ(store.entries["qwen.kolve-ai"], "");
}

TEST(KeyCommands, ArgumentsInOrderAndStatusNeverRejects) {
  CountingStore store;
  EXPECT_EQ(argument_error(ai_set_key_command(json{{"provider", "x"}}, store)),
            "invalid args `key` for command `ai_set_key`: command ai_set_key missing required key key");
  EXPECT_EQ(argument_error(ai_set_key_command(json{{"key", "k"}}, store)),
            "invalid args `provider` for command `ai_set_key`: command ai_set_key missing required key provider");
  EXPECT_EQ(argument_error(ai_key_status_command(json{{"provider", 1}}, store)),
            "invalid args `provider` for command `ai_key_status`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(store.writes, 0);

  // From here the calls build on each other: no entry, stored, found, deleted, and then a second
  // delete with nothing left to remove.
  EXPECT_EQ(reply_text(ai_key_status_command(json{{"provider", "x"}}, store)), "false");
  EXPECT_EQ(reply_text(ai_set_key_command(json{{"provider", "x"}, {"key", "k"}}, store)), "null");
  EXPECT_EQ(reply_text(ai_key_status_command(json{{"provider", "x"}}, store)), "true");
  // 600 characters are over the 513 allowed for a name, yet status turns the failed opening into a
  // plain false.
  EXPECT_EQ(reply_text(ai_key_status_command(json{{"provider", std::string(600, 'x')}}, store)), "false");
  EXPECT_EQ(reply_text(ai_delete_key_command(json{{"provider", "x"}}, store)), "null");
  EXPECT_EQ(reply_value(ai_delete_key_command(json{{"provider", "x"}}, store)), kNoEntryMessage);
}

TEST(StoredKey, WhatTheAiCommandsGet) {
  CountingStore store;
  ASSERT_TRUE(ai_set_key("deepseek", "sk-1", store).ok());
  EXPECT_EQ(stored_key_for("deepseek", store).key.value_or(""), "sk-1");
  // A missing entry and a name that cannot be opened are told apart: the first leaves both fields
  // empty, the second fills open_failure.
  StoredKey none = stored_key_for("openai", store);
  EXPECT_FALSE(none.key);
  EXPECT_FALSE(none.open_failure);
  StoredKey bad = stored_key_for(std::string(514, 'p'), store);
  EXPECT_EQ(bad.open_failure.value_or(""), "Attribute 'user' is longer than platform limit of 513 chars");
}

}  // namespace
}  // namespace kolve::commands

namespace kolve::commands {
namespace {

// Without a reachable Secret Service every call answers; nothing ends the process.
TEST(SecretServiceUnreachable, CommandsAnswerWithTheStoreText) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kolve-test-bus", 1);
  // No store is passed, so this call goes to the default one, which meets the bus address set
  // above.
  CommandResult set = ai_set_key("deepseek", "sk-x");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().code, "key_store_unreachable");
  // Only the start of the text is compared, as what follows is the detail of the particular
  // failure.
  EXPECT_TRUE(set.error().message.starts_with("Couldn't access platform secure storage: ")) << reply_text(set);
  // Status has no error answer here, so false can mean an unreachable store as well as a missing
  // key.
  EXPECT_EQ(reply_text(ai_key_status("deepseek")), "false");
  CommandResult del = ai_delete_key("deepseek");
  ASSERT_FALSE(del.ok());
  EXPECT_EQ(del.error().code, "key_store_unreachable");
  EXPECT_TRUE(del.error().message.starts_with("Couldn't access platform secure storage: ")) << reply_text(del);
}

}  // namespace
}  // namespace kolve::commands
