// Decoding of a command's arguments from its JSON object. Decode in the
// order the command lists its arguments and stop at the first failure:
//
//   ArgReader in("write_file", args);
//   auto path = in.string("path");
//   if (!path) return err(path.error());
//   auto contents = in.string("contents");
//   if (!contents) return err(contents.error());
//
// A failure is a refusal with the code invalid_arguments whose text names the
// key, the command and the cause:
// "invalid args `KEY` for command `COMMAND`: CAUSE".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kolve/result.hpp"

namespace kolve {

class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  Result<std::string> string(std::string_view key) const;
  // Missing or null is none.
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  // A JSON integer from 0 to 2^64 - 1 (a number written with a fraction or an
  // exponent is refused).
  Result<std::uint64_t> count(std::string_view key) const;
  // Any JSON value, required (null counts as present).
  Result<nlohmann::json> value(std::string_view key) const;
  // Any JSON value; missing or null is none.
  Result<std::optional<nlohmann::json>> optional_value(std::string_view key) const;

  // Any type nlohmann can read (from_json); the reader's message is the cause.
  template <class T>
  Result<T> get(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return err(missing(key));
    try {
      return v->get<T>();
    } catch (const std::exception& e) {
      return err(invalid(key, e.what()));
    }
  }

  // The argument's value; null when it is missing (or the arguments are no object).
  const nlohmann::json* find(std::string_view key) const;
  std::string_view command() const { return command_; }

  Error invalid(std::string_view key, std::string_view cause) const;
  Error missing(std::string_view key) const;
  // "invalid type: integer `5`, expected a string" and the like.
  Error wrong_type(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

 private:
  std::string_view command_;
  const nlohmann::json& args_;
};

// How the argument errors name a JSON value ("integer `5`", "map", ...).
std::string describe_json_value(const nlohmann::json& value);
// "invalid type: DESCRIPTION, expected EXPECTED".
std::string invalid_type_cause(const nlohmann::json& value, std::string_view expected);

}  // namespace kolve
