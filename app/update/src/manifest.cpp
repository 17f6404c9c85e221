#include "kolve/update/manifest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

namespace kolve::update {
namespace {

using json = nlohmann::json;

struct ManifestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where an object stands in the manifest; duplicate keys are refused in the
// manifest itself and in platform entries.
enum class Place { Manifest, Downloads, Platforms, Entry, Other };

struct Frame {
  Place place;
  bool is_object;
  std::string path;
  std::string last_key;
  std::set<std::string> keys;
};

// Watches the parser's events and refuses a repeated key where it matters.
class DuplicateKeyGuard {
 public:
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: {
        // Only the places where keys are checked need their path (for the
        // message); others keep none, so deep nesting costs linear memory.
        Place place = child_place();
        frames_.push_back({place, true, place == Place::Other ? std::string() : child_path(), {}, {}});
        break;
      }
      case json::parse_event_t::array_start: frames_.push_back({Place::Other, false, {}, {}, {}}); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case json::parse_event_t::key: {
        Frame& f = frames_.back();
        std::string key = parsed.get<std::string>();
        if ((f.place == Place::Manifest || f.place == Place::Entry) && !f.keys.insert(key).second)
          throw ManifestError("duplicate field `" + key + "`" + where(f.path));
        f.last_key = std::move(key);
        break;
      }
      case json::parse_event_t::value: break;
    }
    return true;
  }

 private:
  Place child_place() const {
    if (frames_.empty()) return Place::Manifest;
    const Frame& f = frames_.back();
    if (!f.is_object) return Place::Other;
    if (f.place == Place::Manifest && f.last_key == "downloads") return Place::Downloads;
    if (f.place == Place::Manifest && f.last_key == "platforms") return Place::Platforms;
    if (f.place == Place::Platforms) return Place::Entry;
    return Place::Other;
  }
  std::string child_path() const {
    if (frames_.empty()) return "";
    const Frame& f = frames_.back();
    std::string step = f.is_object ? f.last_key : "[]";
    return f.path.empty() ? step : f.path + "." + step;
  }
  static std::string where(const std::string& path) { return path.empty() ? "" : " in `" + path + "`"; }

  std::vector<Frame> frames_;
};

std::string type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "value";
  }
}

[[noreturn]] void wrong_type(const json& v, const std::string& expected, const std::string& path) {
  throw ManifestError("invalid type: " + type_name(v) + ", expected " + expected + " at `" + path + "`");
}

std::string read_string(const json& v, const std::string& path) {
  if (!v.is_string()) wrong_type(v, "a string", path);
  return v.get<std::string>();
}

std::optional<std::string> read_optional_string(const json& object, const char* key, const std::string& path) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return read_string(*it, path);
}

const json& read_object(const json& v, const std::string& expected, const std::string& path) {
  if (!v.is_object()) wrong_type(v, expected, path);
  return v;
}

std::optional<std::string> read_sha256(const json& object, const std::string& path) {
  auto text = read_optional_string(object, "sha256", path);
  if (!text) return std::nullopt;
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (text->size() != 64 || !std::all_of(text->begin(), text->end(), hex))
    throw ManifestError("invalid value: " + json(*text).dump() + ", expected 64 hexadecimal digits at `" + path + "`");
  std::string lower = *text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

Manifest read_fields(const json& root) {
  read_object(root, "a manifest object", "(root)");
  Manifest m;
  auto version = root.find("version");
  if (version == root.end()) throw ManifestError("missing field `version`");
  m.version = read_string(*version, "version");
  if (auto notes = root.find("notes"); notes != root.end()) m.notes = read_string(*notes, "notes");
  m.page = read_optional_string(root, "page", "page");
  if (auto downloads = root.find("downloads"); downloads != root.end()) {
    for (const auto& [key, link] : read_object(*downloads, "a map of links", "downloads").items())
      m.downloads[key] = read_string(link, "downloads." + key);
  }
  if (auto platforms = root.find("platforms"); platforms != root.end()) {
    for (const auto& [key, value] : read_object(*platforms, "a map of platform entries", "platforms").items()) {
      std::string path = "platforms." + key;
      read_object(value, "a platform entry", path);
      PlatformEntry entry;
      auto v = value.find("version");
      if (v == value.end()) throw ManifestError("missing field `version` in `" + path + "`");
      entry.version = read_string(*v, path + ".version");
      entry.url = read_optional_string(value, "url", path + ".url");
      entry.sha256 = read_sha256(value, path + ".sha256");
      m.platforms[key] = std::move(entry);
    }
  }
  return m;
}

std::string parse_error_text(const json::exception& e) {
  // Drop the library's "[json.exception.parse_error.101] " tag.
  std::string text = e.what();
  if (!text.empty() && text[0] == '[') {
    auto close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

}  // namespace

ManifestRead read_manifest(std::string_view body) {
  ManifestRead out;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    out.error = "expected value at line 1 column 1 (the text begins with a byte-order mark)";
    return out;
  }
  try {
    DuplicateKeyGuard guard;
    json root = json::parse(body.begin(), body.end(), std::ref(guard));
    out.manifest = read_fields(root);
  } catch (const ManifestError& e) {
    out.error = e.what();
  } catch (const json::exception& e) {
    out.error = parse_error_text(e);
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

}  // namespace kolve::update
