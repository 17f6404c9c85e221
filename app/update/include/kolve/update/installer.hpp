#pragma once
// Starting a downloaded installer with the desktop's default handler.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kolve/update/answer.hpp"

namespace kolve::update {

// The extension of the path's last component (after its last "."; none when
// the only dot is the first character), lower-cased in ASCII.
std::optional<std::string> installer_extension(std::string_view path);

// exe, msi, dmg, pkg, and on Linux deb and AppImage (letter case ignored).
bool is_installer_type(std::string_view path);

// Starts the file; the error text when that fails.
using InstallerLauncher = std::function<std::optional<std::string>(const std::string& path)>;

// Hands the file to the desktop's default handler for its type (GIO, with a
// file:// URI; no shell is involved).
std::optional<std::string> launch_with_default_handler(const std::string& path);

// Rejects with "不支持的安装包类型" for another type (without looking for the
// file), with "安装包不存在" unless the path is a complete download of this
// running program that is still in place, or with the launcher's error.
CommandResult open_installer(const std::string& path, const InstallerLauncher& launch);
CommandResult open_installer(const std::string& path);

}  // namespace kolve::update
