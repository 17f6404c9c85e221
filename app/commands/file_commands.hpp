#pragma once
// The file and link commands of the web UI: read_file, write_file,
// write_file_base64 and open_url.
#include <functional>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <string>

#include "commands/command_result.hpp"

namespace kolve::commands {

inline constexpr const char* kParentPathMessage = "非法路径（含 ..）";
inline constexpr const char* kUnsupportedLinkMessage = "不支持的链接类型";
// read_file takes regular files only, up to this size: some four times a
// project at the node limit with its thumbnail (8.5 MB with labels of ten
// characters), low enough that the text's way to the page (about 0.2 s per
// MB) never holds the window for long.
inline constexpr std::uint64_t kMaxReadBytes = 32ull << 20;

// Bodies, with their decoded arguments. The file commands refuse with a
// sentence naming the cause and the path (file_errors.hpp).
CommandResult read_file(const std::string& path);
CommandResult write_file(const std::string& path, const std::string& contents);
CommandResult write_file_base64(const std::string& path, const std::string& b64);

// Hands a link to the desktop's handler; true when it was started.
using LinkLauncher = std::function<bool(const std::string& link)>;
// The desktop's default handler for the link's scheme (GIO), the link passed
// as one argument, never through a shell.
bool launch_with_default_handler(const std::string& link);
CommandResult open_url(const std::string& url, const LinkLauncher& launch = launch_with_default_handler);

// Whole commands: decode the arguments of the call's JSON object, run the body.
CommandResult read_file_command(const nlohmann::json& args);
CommandResult write_file_command(const nlohmann::json& args);
CommandResult write_file_base64_command(const nlohmann::json& args);
CommandResult open_url_command(const nlohmann::json& args, const LinkLauncher& launch = launch_with_default_handler);

}  // namespace kolve::commands
