#include "kolve/update/installer.hpp"

#include <gio/gio.h>

#include <array>

#include "kolve/update/installers.hpp"

namespace kolve::update {
namespace {

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return path;
}

constexpr std::array<std::string_view, 6> kInstallerTypes = {"exe", "msi", "dmg", "pkg",
#ifdef _WIN32
                                                             "",    ""
#else
                                                             "deb", "appimage"
#endif
};

}  // namespace

std::optional<std::string> installer_extension(std::string_view path) {
  std::string_view name = last_component(path);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool is_installer_type(std::string_view path) {
  auto ext = installer_extension(path);
  if (!ext || ext->empty()) return false;
  for (auto type : kInstallerTypes)
    if (*ext == type) return true;
  return false;
}

std::optional<std::string> launch_with_default_handler(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "invalid file name";
    g_clear_error(&error);
    return text;
  }
  gboolean started = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (started) return std::nullopt;
  std::string text = error ? error->message : "the file could not be opened";
  g_clear_error(&error);
  return text;
}

CommandResult open_installer(const std::string& path, const InstallerLauncher& launch) {
  if (!is_installer_type(path)) return refused("不支持的安装包类型");
  if (!is_own_download(path)) return refused("安装包不存在");
  if (auto error = launch(path)) return refused(*error);
  return CommandResult(nlohmann::json(nullptr));
}

CommandResult open_installer(const std::string& path) { return open_installer(path, launch_with_default_handler); }

}  // namespace kolve::update
