#pragma once
// Decoding of command arguments from the call's JSON object. A value of the
// wrong shape or a missing required key gives the bridge's argument-error
// text, which names the key and the command and ends with the cause.
#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kolve::commands {

struct ArgumentError {
  std::string text;
};

template <class T>
using Decoded = std::variant<T, ArgumentError>;

template <class T>
bool failed(const Decoded<T>& d) {
  return std::holds_alternative<ArgumentError>(d);
}
template <class T>
const std::string& error_text(const Decoded<T>& d) {
  return std::get<ArgumentError>(d).text;
}
template <class T>
T& value_of(Decoded<T>& d) {
  return std::get<T>(d);
}

// "invalid args `KEY` for command `COMMAND`: CAUSE"
std::string argument_error_text(std::string_view command, std::string_view key, std::string_view cause);
// The cause for a required key that is missing.
std::string missing_key_cause(std::string_view command, std::string_view key);
// "invalid type: integer `5`, expected a string" and the like.
std::string invalid_type_cause(const nlohmann::json& value, std::string_view expected);
// How the JSON reader names a value in its messages ("integer `5`", "map", ...).
std::string describe_json_value(const nlohmann::json& value);

// Looks up `key`; a null pointer when missing (or when `args` is no object).
const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key);

Decoded<std::string> decode_string(const nlohmann::json& args, std::string_view command, std::string_view key);
// Missing or null is none.
Decoded<std::optional<std::string>> decode_optional_string(const nlohmann::json& args, std::string_view command,
                                                           std::string_view key);
Decoded<bool> decode_bool(const nlohmann::json& args, std::string_view command, std::string_view key);
// A JSON integer from 0 to 2^64 - 1 (a number written with a fraction or an
// exponent is refused, as the dispatcher's check refuses it).
Decoded<std::uint64_t> decode_count(const nlohmann::json& args, std::string_view command, std::string_view key);

}  // namespace kolve::commands
