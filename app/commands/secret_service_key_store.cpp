// Key store backend on the freedesktop Secret Service through libsecret. An
// entry is an item whose attributes are service = kolve-ai and username = the
// provider id; the schema name is not matched, so an item that another tool
// stored under the same attributes is the same entry.
#include <kolve/error_codes.hpp>
#include <libsecret/secret.h>

#include "commands/key_store.hpp"
#include "commands/utf8.hpp"

namespace kolve::commands {

namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {"org.kolve.ApiKey",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Takes the error over and frees it. A collection still locked after the
// call means its unlock prompt was cancelled (or could not be shown): the
// store is there and answered, unlike one that cannot be reached.
Error failure(GError* error) {
  std::string message = error->message ? error->message : "unknown error";
  const bool stayed_locked = (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) ||
                             g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  const bool unreachable = !stayed_locked && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR);
  g_error_free(error);
  if (stayed_locked) return Error::coded(codes::kKeyStoreLocked, kKeyStoreLockedPrefix + message);
  if (unreachable)
    return Error::coded(codes::kKeyStoreUnreachable, "Couldn't access platform secure storage: " + message);
  return Error::coded(codes::kKeyStoreFailed, "Platform secure storage failure: " + message);
}

class SecretServiceKeyStore final : public KeyStore {
 public:
  std::optional<Error> store(const KeyEntry& entry, const std::string& key) override {
    // The Secret Service updates only an item of the same schema; an item that
    // another tool stored under these attributes would stay beside the new one
    // and might be the one found later. Clear every matching item first, so
    // the provider has exactly one entry afterwards.
    GError* clear_error = nullptr;
    secret_password_clear_sync(key_schema(), nullptr, &clear_error, "service", kKeyServiceName, "username",
                               entry.provider.c_str(), nullptr);
    if (clear_error) return failure(clear_error);

    SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain");
    const std::string label = "Kolve API key for " + entry.provider;
    GError* error = nullptr;
    gboolean ok = secret_password_store_binary_sync(key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                    nullptr, &error, "service", kKeyServiceName, "username",
                                                    entry.provider.c_str(), nullptr);
    secret_value_unref(value);  // secure memory, cleared on release
    if (error) return failure(error);
    if (!ok) return Error::coded(codes::kKeyStoreFailed, "Platform secure storage failure: the entry was not written");
    return std::nullopt;
  }

  KeyLookup read(const KeyEntry& entry) override {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(key_schema(), nullptr, &error, "service", kKeyServiceName,
                                                            "username", entry.provider.c_str(), nullptr);
    if (error) {
      if (value) secret_value_unref(value);
      return {std::nullopt, failure(error).message};
    }
    if (!value) return {std::nullopt, kNoEntryMessage};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    KeyLookup out;
    if (is_valid_utf8(std::string_view(bytes, length))) {
      out.key.emplace(bytes, length);
    } else {
      out.error = kNotUtf8Message;
    }
    secret_value_unref(value);
    return out;
  }

  std::optional<Error> remove(const KeyEntry& entry) override {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(key_schema(), nullptr, &error, "service", kKeyServiceName, "username",
                                                  entry.provider.c_str(), nullptr);
    if (error) return failure(error);
    if (!removed) return Error::shown(kNoEntryMessage);
    return std::nullopt;
  }
};

}  // namespace

KeyStore& default_key_store() {
  static SecretServiceKeyStore store;
  return store;
}

}  // namespace kolve::commands
