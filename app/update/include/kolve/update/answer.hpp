#pragma once
// What an update command answers: a JSON value, or an error text; an error
// the page acts on also carries a code and its details.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kolve::update {

// The code of a download whose file is not the one the manifest announced;
// its details hold both checksums ({"expected", "actual"}).
inline constexpr const char* kChecksumMismatchCode = "checksum_mismatch";

struct CommandAnswer {
  std::optional<nlohmann::ordered_json> value;  // members keep their record order
  std::string error;
  std::string code;  // empty for an error the page only shows
  nlohmann::ordered_json details;

  bool ok() const { return value.has_value(); }
  static CommandAnswer resolve(nlohmann::ordered_json v) { return {std::move(v), {}, {}, {}}; }
  static CommandAnswer reject(std::string text) { return {std::nullopt, std::move(text), {}, {}}; }
  static CommandAnswer reject_coded(std::string code, std::string text, nlohmann::ordered_json details) {
    return {std::nullopt, std::move(text), std::move(code), std::move(details)};
  }
};

}  // namespace kolve::update
