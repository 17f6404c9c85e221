#pragma once
// The three update commands as the dispatcher calls them: plain blocking
// functions that never throw and answer a value or a refusal.
//   check_update     async, no arguments
//   download_update  async, argument `url` (string); emits progress events
//   open_installer   sync (main thread), argument `path` (string)
#include <functional>
#include <string>
#include <string_view>

#include "kolve/update/answer.hpp"

namespace kolve::update {

inline constexpr std::string_view kDownloadProgressEvent = "update://download-progress";

// Sends one application-wide event (the host's emit; callable from any thread).
using EmitEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;

CommandResult check_update_command();
// Emits kDownloadProgressEvent with {downloaded, total} at least every
// 256 KiB and once at the end.
CommandResult download_update_command(const std::string& url, const EmitEvent& emit);
CommandResult open_installer_command(const std::string& path);

}  // namespace kolve::update
