/*
 * Reads typed values out of a command's JSON arguments and words the refusals. Each decoder looks
 * its key up with find_argument, checks the JSON type and returns either the value or an
 * ArgumentError. The error text is built in layers: a cause from missing_key_cause or
 * invalid_type_cause, wrapped by argument_error_text.
 */
#include "commands/arguments.hpp"

namespace kolve::commands {

using nlohmann::json;

std::string argument_error_text(std::string_view command, std::string_view key, std::string_view cause) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += cause;
  return out;
}

std::string missing_key_cause(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out += command;
  out += " missing required key ";
  out += key;
  return out;
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    // get<bool>() is safe to call only because the type was switched on first; the result reads
    // like boolean `true`.
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_unsigned:
    case json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // No backticks here: dump() already puts the string in double quotes and escapes it.
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type_cause(const json& value, std::string_view expected) {
  std::string out = "invalid type: " + describe_json_value(value) + ", expected ";
  out += expected;
  return out;
}

// The pointer refers into `args` and is valid only while that object lives unchanged. A key
// present with the value null gives a non-null pointer, so callers can tell null from missing.
const json* find_argument(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

namespace {

ArgumentError missing(std::string_view command, std::string_view key) {
  return {argument_error_text(command, key, missing_key_cause(command, key))};
}

ArgumentError wrong(std::string_view command, std::string_view key, std::string cause) {
  return {argument_error_text(command, key, cause)};
}

}  // namespace

// An explicit null counts as a wrong type here, not as missing: the cause is "invalid type: null,
// expected a string".
Decoded<std::string> decode_string(const json& args, std::string_view command, std::string_view key) {
  const json* v = find_argument(args, key);
  if (!v) return missing(command, key);
  if (!v->is_string()) return wrong(command, key, invalid_type_cause(*v, "a string"));
  return v->get<std::string>();
}

Decoded<std::optional<std::string>> decode_optional_string(const json& args, std::string_view command,
                                                           std::string_view key) {
  const json* v = find_argument(args, key);
  // Missing and null are settled before the type check, which would otherwise refuse null.
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return wrong(command, key, invalid_type_cause(*v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

Decoded<bool> decode_bool(const json& args, std::string_view command, std::string_view key) {
  const json* v = find_argument(args, key);
  if (!v) return missing(command, key);
  if (!v->is_boolean()) return wrong(command, key, invalid_type_cause(*v, "a boolean"));
  return v->get<bool>();
}

Decoded<std::uint64_t> decode_count(const json& args, std::string_view command, std::string_view key) {
  const json* v = find_argument(args, key);
  if (!v) return missing(command, key);
  // Unsigned is tested first because is_number_integer() is also true for unsigned values, and one
  // above the signed 64-bit maximum would not survive the int64_t read below.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {  // parsed negatives, or a signed value built in code
    if (v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    // For -3 the cause reads "invalid value: integer `-3`, expected u64".
    return wrong(command, key, "invalid value: " + describe_json_value(*v) + ", expected u64");
  }
  // A float lands here even when it is whole: 5.0 gives "invalid type: floating point `5.0`,
  // expected u64".
  return wrong(command, key, invalid_type_cause(*v, "u64"));
}

}  // namespace kolve::commands
