// The resolution of a content-scheme request path against a small table of
// files: any path either answers with one of the table's files or with an
// error, never with a file outside it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets.hpp"

namespace {

class MapSource final : public kolve::platform::AssetSource {
 public:
  MapSource() {
    files_["/index.html"] = "<!doctype html><script>1</script>";
    files_["/assets/index-abc.js"] = "console.log(1)";
    files_["/assets/style.css"] = "body{}";
    files_["/help/index.html"] = "<p>help</p>";
    files_["/help/intro.html"] = "<p>intro</p>";
    files_["/\xE4\xB8\xAD.png"] = "\x89PNG";
  }
  std::optional<std::string> get(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::string_view, std::span<const unsigned char>>> entries() const override {
    std::vector<std::pair<std::string_view, std::span<const unsigned char>>> out;
    for (const auto& [path, body] : files_)
      out.emplace_back(path, std::span(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
    return out;
  }
  std::vector<kolve::platform::CspHash> csp_hashes(std::string_view) const override {
    return {{kolve::platform::CspHash::Kind::script, "'sha256-x'"}};
  }
  bool has(const std::string& key) const { return files_.count(key) != 0; }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MapSource source;
  std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)kolve::platform::percent_decode(path);
  std::string key = kolve::platform::asset_key(path);
  if (key.empty() || key[0] != '/') __builtin_trap();
  (void)kolve::platform::mime_type_for(path);
  auto served = kolve::platform::resolve_asset_request(source, path);
  if (served && !source.has(served->key)) __builtin_trap();
  // The same bytes as a compressed stream.
  (void)kolve::platform::brotli_decompress(std::span(data, size));
  return 0;
}
