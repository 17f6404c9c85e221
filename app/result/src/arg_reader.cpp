/*
 * Looks up members of a command's JSON arguments by key and turns each into a C++ value or a
 * refusal with the code invalid_arguments. The typed readers get a pointer from find, check the
 * JSON type before they convert, so that get does not throw, and send their refusals through one
 * function that puts key and command before the cause. An absent key is refused by the required
 * readers; the optional ones answer it, and a present null, with an empty optional.
 */
#include "kolve/arg_reader.hpp"

#include "kolve/error_codes.hpp"

namespace kolve {

using nlohmann::json;

// Numbers, booleans and strings carry their text, as in integer `5`; arrays and objects give their
// kind alone, so a whole tree does not end up in the message.
std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_unsigned:
    case json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump_json replaces invalid UTF-8, where a plain dump would throw while the refusal is being
    // written.
    case json::value_t::string: return "string " + dump_json(value);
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

const json* ArgReader::find(std::string_view key) const {
  // Null, an array or a bare text holds no keys: required readers then report a missing key,
  // optional ones answer empty.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

Error ArgReader::invalid(std::string_view key, std::string_view cause) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += cause;
  return Error::coded(codes::kInvalidArguments, std::move(text));
}

Error ArgReader::missing(std::string_view key) const {
  std::string cause = "command ";
  cause += command_;
  cause += " missing required key ";
  cause += key;
  return invalid(key, cause);
}

Error ArgReader::wrong_type(std::string_view key, const json& value, std::string_view expected) const {
  return invalid(key, invalid_type_cause(value, expected));
}

Result<std::string> ArgReader::string(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  if (!v->is_string()) return err(wrong_type(key, *v, "a string"));
  return v->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return err(wrong_type(key, *v, "a string"));
  return std::optional<std::string>(v->get<std::string>());
}

Result<bool> ArgReader::boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  if (!v->is_boolean()) return err(wrong_type(key, *v, "a boolean"));
  return v->get<bool>();
}

Result<std::optional<bool>> ArgReader::optional_boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>();
  if (!v->is_boolean()) return err(wrong_type(key, *v, "a boolean"));
  return std::optional<bool>(v->get<bool>());
}

Result<std::uint64_t> ArgReader::count(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  // Tested first because is_number_integer is true for unsigned numbers too: 18446744073709551615
  // would not fit the int64_t below.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    // Parsed text gives negatives only; a value built in code may be signed.
    if (v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    // -3 has a fitting type but not a fitting value, hence this text; 2.5 falls through to the
    // type error.
    return err(invalid(key, "invalid value: " + describe_json_value(*v) + ", expected u64"));
  }
  return err(wrong_type(key, *v, "u64"));
}

Result<json> ArgReader::value(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  // A present null is a value here and passes through.
  return *v;
}

Result<std::optional<json>> ArgReader::optional_value(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<json>();
  return std::optional<json>(*v);
}

}  // namespace kolve
