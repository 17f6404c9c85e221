// The key store against a real Secret Service (gnome-keyring-daemon in a
// D-Bus session of its own, started by scripts/test.d/20-keyring).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "commands/key_commands.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;

// A provider id of this run, so reruns against one keyring do not meet.
std::string provider(const std::string& name) {
  static const std::string run = std::to_string(::getpid());
  return "test-" + name + "-" + run;
}

// Writes an item the way another tool might, with bytes of its own choosing.
void store_raw(const std::string& provider_id, const std::string& bytes) {
  static const SecretSchema other_tool = {
      "org.example.OtherTool",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_binary_sync(&other_tool, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
                                                "service", "kolve-ai", "username", provider_id.c_str(), nullptr))
      << (error ? error->message : "");
  secret_value_unref(value);
}

TEST(SecretServiceKeyStore, StoreReadReplaceDelete) {
  const std::string p = provider("deepseek");
  EXPECT_EQ(reply_text(ai_key_status(p)), "false");

  ASSERT_EQ(reply_text(ai_set_key(p, "sk-first")), "null");
  EXPECT_EQ(reply_text(ai_key_status(p)), "true");
  EXPECT_EQ(read_api_key(p).key.value_or(""), "sk-first");

  ASSERT_EQ(reply_text(ai_set_key(p, "sk-second \u94a5")), "null");  // replaces, one entry
  EXPECT_EQ(read_api_key(p).key.value_or(""), "sk-second \u94a5");

  EXPECT_EQ(reply_text(ai_delete_key(p)), "null");
  EXPECT_EQ(reply_text(ai_key_status(p)), "false");
  KeyLookup gone = read_api_key(p);
  EXPECT_FALSE(gone.key);
  EXPECT_EQ(gone.error, kNoEntryMessage);
}

TEST(SecretServiceKeyStore, MissingEntryTexts) {
  const std::string p = provider("never");
  CommandResult r = ai_delete_key(p);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(reply_value(r), "No matching entry found in secure storage");
  EXPECT_EQ(reply_text(ai_key_status_command(json{{"provider", p}})), "false");
}

TEST(SecretServiceKeyStore, ProvidersAreIndependentEntries) {
  const std::string a = provider("openai"), b = provider("qwen");
  ASSERT_TRUE(ai_set_key(a, "key-a").ok());
  ASSERT_TRUE(ai_set_key(b, "key-b").ok());
  EXPECT_EQ(read_api_key(a).key.value_or(""), "key-a");
  EXPECT_EQ(read_api_key(b).key.value_or(""), "key-b");
  ASSERT_TRUE(ai_delete_key(a).ok());
  EXPECT_EQ(reply_text(ai_key_status(a)), "false");
  EXPECT_EQ(reply_text(ai_key_status(b)), "true");
  ASSERT_TRUE(ai_delete_key(b).ok());
}

TEST(SecretServiceKeyStore, LongestKeyAndRefusalsWriteNothing) {
  const std::string p = provider("long");
  ASSERT_TRUE(ai_set_key(p, std::string(1280, 'k')).ok());
  EXPECT_EQ(read_api_key(p).key->size(), 1280u);
  EXPECT_FALSE(ai_set_key(p, std::string(1281, 'k')).ok());
  EXPECT_FALSE(ai_set_key(p, "sk-new\r\nX-Evil: 1").ok());
  EXPECT_EQ(read_api_key(p).key->size(), 1280u);  // the stored key is unchanged
  ASSERT_TRUE(ai_delete_key(p).ok());

  const std::string fresh = provider("refused");
  EXPECT_FALSE(ai_set_key(fresh, "line\n").ok());
  EXPECT_EQ(reply_text(ai_key_status(fresh)), "false");
}

TEST(SecretServiceKeyStore, EntryOfAnotherToolThatIsNotText) {
  const std::string p = provider("foreign");
  store_raw(p, "sk-\xff\xfe");
  EXPECT_EQ(reply_text(ai_key_status(p)), "false");
  EXPECT_EQ(read_api_key(p).error, "Data is not UTF-8 encoded");
  store_raw(p, "sk-text");  // the schema name is not matched: the same entry
  EXPECT_EQ(read_api_key(p).key.value_or(""), "sk-text");
  EXPECT_TRUE(ai_delete_key(p).ok());
}

TEST(SecretServiceKeyStore, StoringReplacesAnEntryOfAnotherTool) {
  const std::string p = provider("replace-foreign");
  store_raw(p, "sk-\xff");
  ASSERT_TRUE(ai_set_key(p, "sk-mine").ok());
  EXPECT_EQ(read_api_key(p).key.value_or(""), "sk-mine");
  EXPECT_EQ(reply_text(ai_key_status(p)), "true");
  ASSERT_TRUE(ai_delete_key(p).ok());
  EXPECT_EQ(reply_text(ai_key_status(p)), "false");
}

// Locks every collection for good (its unlock prompt cannot be shown here,
// which the store meets as a cancelled one): run last, on its own (the
// stage script runs it after the others).
TEST(SecretServiceKeyStoreLocked, AStoreLeftLockedByItsPromptSaysSoNotThatItIsUnreachable) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_TRUE(service) << (error ? error->message : "");
  GList* collections = secret_service_get_collections(service);
  ASSERT_GT(secret_service_lock_sync(service, collections, nullptr, nullptr, &error), 0)
      << (error ? error->message : "");
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);

  CommandResult r = ai_set_key(provider("locked"), "sk-locked");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "key_store_locked");
  EXPECT_EQ(r.error().message.rfind(kKeyStoreLockedPrefix, 0), 0u) << r.error().message;
}

}  // namespace
}  // namespace kolve::commands
