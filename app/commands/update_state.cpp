#include "commands/update_state.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/atomic_write.hpp"
#include "commands/utf8.hpp"

namespace kolve::commands {

using nlohmann::json;

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> user_config_dir() {
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/')) return xdg;
  if (auto home = env("HOME")) return *home + "/.config";
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return std::string(pw->pw_dir) + "/.config";
  }
  return std::nullopt;
}

}  // namespace

std::string update_state_path_in(const std::optional<std::string>& config_dir, const std::string& temp_dir) {
  const std::string& base = config_dir ? *config_dir : temp_dir;
  return (std::filesystem::path(base) / "Kolve" / "update.json").string();
}

std::string update_state_path() { return update_state_path_in(user_config_dir(), env("TMPDIR").value_or("/tmp")); }

std::optional<std::string> read_skipped_version(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // the JSON reader would skip it

  // The reader keeps only the last of repeated keys, so count them while parsing.
  int skipped_keys = 0;
  json::parser_callback_t count_skipped = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed == "skipped") ++skipped_keys;
    return true;
  };
  json value = json::parse(text.begin(), text.end(), count_skipped, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;

  const json* skipped = nullptr;
  if (value.is_object()) {
    if (skipped_keys > 1) return std::nullopt;
    auto it = value.find("skipped");
    if (it != value.end()) skipped = &*it;
  } else if (value.is_array()) {
    if (value.size() != 1) return std::nullopt;
    skipped = &value[0];
  } else {
    return std::nullopt;
  }
  if (!skipped || skipped->is_null()) return std::nullopt;
  if (!skipped->is_string()) return std::nullopt;
  return skipped->get<std::string>();
}

std::string write_update_state(const std::string& version) {
  json state = json::object();
  state["skipped"] = version;
  return state.dump(2);
}

CommandResult update_get_skipped_at(const std::string& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return json(nullptr);
    // The record is a few dozen bytes: a larger file is no record of ours,
    // and is not read through (it reads as nothing skipped).
    std::string text(kUpdateStateMaxBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return json(nullptr);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kUpdateStateMaxBytes) return json(nullptr);
    auto skipped = read_skipped_version(text);
    return json(skipped ? json(*skipped) : json(nullptr));
  } catch (...) {
    return json(nullptr);
  }
}

CommandResult update_set_skipped_at(const std::string& path, const std::string& version) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return err_text(ec.message());
  if (auto err = write_in_place(path, write_update_state(version))) return err_text(*err);
  return json(nullptr);
}

CommandResult update_get_skipped() { return update_get_skipped_at(update_state_path()); }

CommandResult update_set_skipped(const std::string& version) {
  return update_set_skipped_at(update_state_path(), version);
}

CommandResult update_set_skipped_command(const nlohmann::json& args) {
  auto version = ArgReader("update_set_skipped", args).string("version");
  if (!version) return err(version.error());
  return update_set_skipped(*version);
}

}  // namespace kolve::commands
