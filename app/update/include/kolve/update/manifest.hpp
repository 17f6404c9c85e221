#pragma once
// The version manifest the update server publishes at /binary/latest.json,
// read strictly: a byte-order mark, a key given twice in the manifest or in
// a platform entry, a missing `version` or a value of the wrong type fail.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kolve::update {

struct PlatformEntry {
  std::string version;
  std::optional<std::string> url;
  // SHA-256 of the installer behind the platform's link (lower-case hex).
  std::optional<std::string> sha256;
};

struct Manifest {
  std::string version;
  std::string notes;
  std::optional<std::string> page;
  std::map<std::string, std::string> downloads;    // platform key -> link
  std::map<std::string, PlatformEntry> platforms;  // platform key -> entry
};

struct ManifestRead {
  std::optional<Manifest> manifest;
  std::string error;  // why the body is not a manifest
};

ManifestRead read_manifest(std::string_view body);

}  // namespace kolve::update
