#pragma once
// The answer of one command call: resolve with a JSON value or reject with a
// JSON value (a text for most errors, {code, message, details} for an error
// the page acts on, an array of validation errors for the analysis commands). The value travels as JSON text, so results that the
// engine wrote keep their key order.
#include <nlohmann/json.hpp>
#include <string>

namespace kolve::commands {

struct Reply {
  enum class Kind { resolved, rejected };
  Kind kind = Kind::resolved;
  std::string json;  // the value's JSON text

  static Reply resolve(const nlohmann::json& v) { return {Kind::resolved, dump(v)}; }
  static Reply reject(const nlohmann::json& v) { return {Kind::rejected, dump(v)}; }
  static Reply reject_text(const std::string& text) { return reject(nlohmann::json(text)); }
  static Reply reject_coded(const std::string& code, const std::string& message, const nlohmann::json& details) {
    return reject({{"code", code}, {"message", message}, {"details", details}});
  }
  // Text already written as JSON (by the engine's writers).
  static Reply resolve_json_text(std::string text) { return {Kind::resolved, std::move(text)}; }
  static Reply reject_json_text(std::string text) { return {Kind::rejected, std::move(text)}; }

  bool ok() const { return kind == Kind::resolved; }
  // The value parsed back (tests and callers that inspect it).
  nlohmann::json value() const { return nlohmann::json::parse(json); }

 private:
  static std::string dump(const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};

}  // namespace kolve::commands
