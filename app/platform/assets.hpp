// The embedded web content: the table the build generates from the UI's build
// output, the asset source that answers paths from it, and the resolution of a
// request of the content scheme to one served file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/perfect_hash.hpp"
#include "platform/result.hpp"

namespace kolve::platform {

struct EmbeddedAsset {
  std::string_view path;      // "/assets/index-abc.js"
  const unsigned char* data;  // Brotli stream
  std::size_t size;
  const std::string_view* page_script_hashes;  // HTML files: hashes of inline scripts
  std::size_t page_script_hash_count;
};

// Generated at build time; read-only for the whole run.
struct EmbeddedAssetTable {
  const EmbeddedAsset* entries;  // in path order
  std::size_t count;
  const std::uint32_t* slot_entry;  // slot -> entry index
  PerfectHashIndex index;
  const std::string_view* script_hashes;  // "'sha256-...'" of every .js file, path order
  std::size_t script_hash_count;

  const EmbeddedAsset* find(std::string_view path) const;
};

struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string source;  // "'sha256-...'"
};

// What the host reads its web content from.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual void setup() {}
  // Decompressed bytes, or nothing for a missing path or a broken stream.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  virtual std::vector<std::pair<std::string_view, std::span<const unsigned char>>> entries() const = 0;
  // The global script hashes followed by the page's own.
  virtual std::vector<CspHash> csp_hashes(std::string_view page) const = 0;
};

class EmbeddedAssetSource final : public AssetSource {
 public:
  explicit EmbeddedAssetSource(const EmbeddedAssetTable& table) : table_(table) {}
  std::optional<std::string> get(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::span<const unsigned char>>> entries() const override;
  std::vector<CspHash> csp_hashes(std::string_view page) const override;

 private:
  const EmbeddedAssetTable& table_;
};

// Decompresses a whole Brotli stream; nothing when it is malformed or truncated.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

// Percent-decodes a path; invalid UTF-8 in the result is replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// A relative path as a table key: "/" + components each followed by "/", the
// last "/" dropped unless the key is "/" alone. "/" and "\" separate; empty and
// "." components vanish; ".." stays, so such a key matches no file.
std::string asset_key(std::string_view path);

// The MIME type for a path, by its extension.
std::string_view mime_type_for(std::string_view path);

struct ServedAsset {
  std::string key;  // the table path that answered
  std::string body;
  std::string mime;
  std::optional<std::string> content_security_policy;  // HTML pages only
};

// Resolves a request path of the content scheme: one trailing "/" removed,
// percent-decoded, then path, path.html, path/index.html and index.html tried
// in that order. The error is a text that names the requested path.
Result<ServedAsset, std::string> resolve_asset_request(const AssetSource& source, std::string_view request_path);

}  // namespace kolve::platform
