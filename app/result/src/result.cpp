/*
 * Turns a command's answer or refusal into the JSON the page receives, as text or parsed back.
 */
#include "kolve/result.hpp"

#include "kolve/error_codes.hpp"

namespace kolve {

Error Error::invalid_tree(nlohmann::json problems) { return {codes::kInvalidTree, {}, std::move(problems)}; }

nlohmann::json error_json(const Error& error) {
  // An empty code selects the bare text before anything else, so details of such an error are not
  // sent.
  if (!error.has_code()) return error.message;
  if (error.code == codes::kInvalidTree) return error.details;
  nlohmann::json out = {{"code", error.code}, {"message", error.message}};
  if (!error.details.is_null()) out["details"] = error.details;
  return out;
}

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

JsonText::JsonText(const nlohmann::json& value) : text_(dump_json(value)) {}
JsonText::JsonText(const nlohmann::ordered_json& value)
    : text_(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {}

std::string reply_text(const CommandResult& result) {
  return result.ok() ? result.value().text() : dump_json(error_json(result.error()));
}

nlohmann::json reply_value(const CommandResult& result) {
  return result.ok() ? result.value().parse() : error_json(result.error());
}

}  // namespace kolve
