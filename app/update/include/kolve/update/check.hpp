#pragma once
// The update check: fetch the manifest, pick this platform's offer, compare
// it with the running version.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kolve/http/proxy.hpp"
#include "kolve/update/answer.hpp"

namespace kolve::update {

struct CheckSettings {
  std::string server_base;      // https://host[:port]
  std::string current_version;  // the running program's version
  std::string platform_key;
  std::optional<std::string> ca_file;  // none: the system's root certificates
  std::chrono::milliseconds connect_timeout{8000};
  std::chrono::milliseconds total_timeout{15000};  // from sending to the end of the body
  http::EnvLookup env;                             // empty: the process environment
};

// A manifest is a small document: a body past this many bytes is not read on.
inline constexpr std::size_t kManifestLimit = 4 * 1024 * 1024;
inline constexpr std::string_view kManifestTooLargeText = "清单解析失败：清单超过 4 MiB";

// The program's own settings: the build's server, version and platform.
CheckSettings product_check_settings();

// Resolves with the UpdateCheckResult; rejects with "联网失败：…" when no
// response arrives, "清单解析失败：…" when the body cannot be read whole or is
// not a manifest (kManifestTooLargeText past kManifestLimit). Remembers the offered installer's checksum, when the
// manifest gives one, for the download of that link.
CommandResult check_update(const CheckSettings& settings);
CommandResult check_update();

}  // namespace kolve::update
