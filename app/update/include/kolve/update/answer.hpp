#pragma once
// What an update command answers: a JSON value, or an error text.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kolve::update {

struct CommandAnswer {
  std::optional<nlohmann::ordered_json> value;  // members keep their record order
  std::string error;

  bool ok() const { return value.has_value(); }
  static CommandAnswer resolve(nlohmann::ordered_json v) { return {std::move(v), {}}; }
  static CommandAnswer reject(std::string text) { return {std::nullopt, std::move(text)}; }
};

}  // namespace kolve::update
