// Decoding of a command's arguments from its JSON object, with the bridge's
// argument-error texts. Decode in the order the command lists its arguments
// and stop at the first failure:
//
//   ArgReader in("write_file", args);
//   auto path = in.string("path");
//   if (!path) return err(path.error());
//   auto contents = in.string("contents");
//   if (!contents) return err(contents.error());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge.hpp"
#include "platform/result.hpp"

namespace kolve::platform {

class ArgReader {
 public:
  ArgReader(std::string_view command, const json& args) : command_(command), args_(args) {}

  Result<std::string, json> string(std::string_view key) const;
  Result<std::optional<std::string>, json> optional_string(std::string_view key) const;
  Result<bool, json> boolean(std::string_view key) const;
  Result<std::optional<bool>, json> optional_boolean(std::string_view key) const;
  // A JSON number that is a whole number of at least 0.
  Result<std::uint64_t, json> count(std::string_view key) const;
  // Any JSON value, required (null counts as present).
  Result<json, json> value(std::string_view key) const;
  // Any JSON value; missing or null is none.
  Result<std::optional<json>, json> optional_value(std::string_view key) const;
  // A channel the page passed as {"__channel__": id}.
  Result<Channel, json> channel(std::string_view key, const Resolver& resolver) const;

  // Any type nlohmann can read (from_json); the reader's message is the cause.
  template <class T>
  Result<T, json> get(std::string_view key) const {
    const json* v = find(key);
    if (!v) return err(missing(key));
    try {
      return v->get<T>();
    } catch (const std::exception& e) {
      return err(invalid(key, e.what()));
    }
  }

  // "invalid args `key` for command `cmd`: cause"
  json invalid(std::string_view key, std::string_view cause) const;
  json missing(std::string_view key) const;

 private:
  const json* find(std::string_view key) const;
  std::string_view command_;
  const json& args_;
};

// The name of a JSON value's type as the argument errors show it.
std::string json_type_name(const json& value);

}  // namespace kolve::platform
