#include "platform/args.hpp"

namespace kolve::platform {

std::string json_type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unknown value";
  }
}

const json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

json ArgReader::invalid(std::string_view key, std::string_view cause) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(cause);
}

json ArgReader::missing(std::string_view key) const {
  return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

namespace {
std::string expected(const json& v, std::string_view what) {
  return "invalid type: " + json_type_name(v) + ", expected " + std::string(what);
}
}  // namespace

Result<std::string, json> ArgReader::string(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  if (!v->is_string()) return err(invalid(key, expected(*v, "a string")));
  return v->get<std::string>();
}

Result<std::optional<std::string>, json> ArgReader::optional_string(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (!v->is_string()) return err(invalid(key, expected(*v, "a string")));
  return std::optional<std::string>(v->get<std::string>());
}

Result<bool, json> ArgReader::boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  if (!v->is_boolean()) return err(invalid(key, expected(*v, "a boolean")));
  return v->get<bool>();
}

Result<std::optional<bool>, json> ArgReader::optional_boolean(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<bool>();
  if (!v->is_boolean()) return err(invalid(key, expected(*v, "a boolean")));
  return std::optional<bool>(v->get<bool>());
}

Result<std::uint64_t, json> ArgReader::count(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    // Parsed text gives negatives only; a value built in code may be signed.
    if (v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return err(invalid(key, "invalid value: " + json_type_name(*v) + ", expected u64"));
  }
  return err(invalid(key, expected(*v, "u64")));
}

Result<json, json> ArgReader::value(std::string_view key) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  return *v;
}

Result<std::optional<json>, json> ArgReader::optional_value(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::optional<json>();
  return std::optional<json>(*v);
}

Result<Channel, json> ArgReader::channel(std::string_view key, const Resolver& resolver) const {
  const json* v = find(key);
  if (!v) return err(missing(key));
  if (v->is_object()) {
    auto id = v->find("__channel__");
    if (id != v->end() && id->is_number_unsigned()) return resolver.channel(id->get<std::uint64_t>());
  }
  return err(invalid(key, expected(*v, "a channel")));
}

}  // namespace kolve::platform
