#include "kolve/update/select.hpp"

#include "kolve/update/download.hpp"
#include "kolve/update/installer.hpp"
#include "kolve/update/version.hpp"

namespace kolve::update {

nlohmann::ordered_json to_json(const UpdateCheckResult& r) {
  nlohmann::ordered_json j;
  j["current"] = r.current;
  j["latest"] = r.latest;
  j["has_update"] = r.has_update;
  j["notes"] = r.notes;
  j["url"] = r.url ? nlohmann::ordered_json(*r.url) : nlohmann::ordered_json(nullptr);
  j["verified"] = r.verified;
  j["installer"] = r.installer;
  return j;
}

Selection select_update(std::string_view current, const Manifest& manifest, const std::string& platform_key) {
  Selection s;
  s.result.current = std::string(current);
  s.result.notes = manifest.notes;
  auto download = manifest.downloads.find(platform_key);
  std::optional<std::string> link =
      download != manifest.downloads.end() ? std::optional<std::string>(download->second) : std::nullopt;
  std::optional<std::string> checksum;
  if (auto entry = manifest.platforms.find(platform_key); entry != manifest.platforms.end()) {
    s.result.latest = entry->second.version;
    if (entry->second.url) link = entry->second.url;
    checksum = entry->second.sha256;
  } else {
    s.result.latest = manifest.version;
  }
  if (link) {
    s.result.url = link;
    s.sha256 = checksum;
    s.result.verified = checksum.has_value();
  } else {
    s.result.url = manifest.page;
  }
  s.result.installer = s.result.url && is_installer_type(installer_file_name(*s.result.url));
  s.result.has_update = is_newer(s.result.latest, s.result.current);
  return s;
}

}  // namespace kolve::update
