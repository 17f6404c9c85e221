#pragma once
// Picks the offer of a manifest for one platform and compares versions.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "kolve/update/manifest.hpp"

namespace kolve::update {

struct UpdateCheckResult {
  std::string current;
  std::string latest;  // as written in the manifest
  bool has_update = false;
  std::string notes;
  std::optional<std::string> url;
  // The installer behind url is checked against a SHA-256 of the manifest
  // before it is kept (false for a release page or an entry without one).
  bool verified = false;
  // url names an installer this program can save and open (by the file name
  // it would be saved under); otherwise it is a web page to open in the
  // browser, such as the release page.
  bool installer = false;
};

// The reply's JSON form: current, latest, has_update, notes, url, verified,
// installer (in this order; url null when none).
nlohmann::ordered_json to_json(const UpdateCheckResult& result);

struct Selection {
  UpdateCheckResult result;
  // The installer checksum that belongs to result.url: the platform entry's
  // sha256 when the link is the entry's url or the platform's download link
  // (never for the release page).
  std::optional<std::string> sha256;
};

Selection select_update(std::string_view current, const Manifest& manifest, const std::string& platform_key);

}  // namespace kolve::update
