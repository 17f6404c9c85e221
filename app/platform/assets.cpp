/*
 * Answers the page's requests from files embedded in the program as Brotli streams.
 * resolve_asset_request() tidies the request path, tries several candidate names and asks the
 * source for each; asset_key() gives a candidate the leading-slash form used for the lookup, and
 * EmbeddedAssetSource finds the entry and decompresses it anew on each request. HTML also gets a
 * content security policy built from the script hashes of the page served.
 */
#include "platform/assets.hpp"

#include <brotli/decode.h>

#include "platform/csp.hpp"

namespace kolve::platform {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  if (count == 0) return nullptr;
  std::uint32_t slot = index.slot_of(path);
  std::uint32_t entry = slot_entry[slot];
  // A slot alone does not prove a match, so the stored path is compared with the one asked for.
  // The range check has to come first because it guards the index into entries.
  if (entry >= count || entries[entry].path != path) return nullptr;
  return &entries[entry];
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  // Only a first guess, doubled when full: 100 bytes in give 264, then 528. The 64 keeps the
  // buffer from starting at zero, which doubling could never enlarge.
  out.resize(stream.size() * 2 + 64);
  std::size_t in_left = stream.size();
  const std::uint8_t* in = stream.data();
  std::size_t produced = 0;
  BrotliDecoderResult r;
  for (;;) {
    std::size_t out_left = out.size() - produced;
    // Recomputed on each pass, since resize() may have moved the buffer; produced counts what is
    // already in it.
    std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
    r = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next_out, nullptr);
    produced = out.size() - out_left;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // The whole stream was supplied at once, so a request for more input means it is cut short,
    // and it fails below like a decoding error.
    break;
  }
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after a complete stream count as malformed too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || in_left != 0) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<std::string> EmbeddedAssetSource::get(std::string_view path) const {
  const EmbeddedAsset* a = table_.find(path);
  if (!a) return std::nullopt;
  return brotli_decompress({a->data, a->size});
}

std::vector<std::pair<std::string_view, std::span<const unsigned char>>> EmbeddedAssetSource::entries() const {
  std::vector<std::pair<std::string_view, std::span<const unsigned char>>> all;
  all.reserve(table_.count);
  for (std::size_t i = 0; i < table_.count; ++i)
    all.emplace_back(table_.entries[i].path,
                     std::span<const unsigned char>(table_.entries[i].data, table_.entries[i].size));
  return all;
}

std::vector<CspHash> EmbeddedAssetSource::csp_hashes(std::string_view page) const {
  std::vector<CspHash> hashes;
  for (std::size_t i = 0; i < table_.script_hash_count; ++i)
    hashes.push_back({CspHash::Kind::script, std::string(table_.script_hashes[i])});
  if (const EmbeddedAsset* a = table_.find(page))
    for (std::size_t i = 0; i < a->page_script_hash_count; ++i)
      hashes.push_back({CspHash::Kind::script, std::string(a->page_script_hashes[i])});
  return hashes;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies valid UTF-8 and replaces each invalid sequence by U+FFFD.
std::string sanitize_utf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) len = 1, cp = c;
    else if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    // A stray continuation byte or a lead byte from 0xF8 up leaves len at 0 and fails here, as
    // does a sequence cut off by the end of the text.
    bool valid = len > 0 && i + len <= n;
    for (std::size_t k = 1; valid && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (valid) {
      static const std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms, surrogates and values past the Unicode range. The bytes C0 AF
      // decode to 0x2F, below the 0x80 minimum for two bytes.
      if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) valid = false;
    }
    if (valid) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // The loop below takes the continuation bytes along with their bad lead, at most len - 1 of
      // them, so E2 82 41 gives one U+FFFD and then "A".
      ++i;
      while (i < n && (s[i] & 0xC0) == 0x80 && len > 1) ++i, --len;
    }
  }
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Decodes once: "%2541" gives "%41", and a "%" without two hex digits after it stays as it is.
// UTF-8 is checked only at the end because one character may span several escapes.
std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return sanitize_utf8(raw);
}

// Drops empty and "." components and treats a backslash as a separator: "a//./b/" gives "/a/b",
// and an empty path gives "/". A ".." is kept as an ordinary component.
std::string asset_key(std::string_view path) {
  std::string key = "/";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view comp = path.substr(start, end - start);
    if (!comp.empty() && comp != ".") {
      key.append(comp);
      key += '/';
    }
    start = end + 1;
  }
  if (key.size() > 1) key.pop_back();
  return key;
}

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr Entry table[] = {
      {".html", "text/html"},        {".htm", "text/html"},    {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},     {".json", "application/json"},
      {".map", "application/json"},  {".png", "image/png"},    {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},    {".webp", "image/webp"},
      {".svg", "image/svg+xml"},     {".ico", "image/x-icon"}, {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".ttf", "font/ttf"},     {".otf", "font/otf"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},   {".xml", "application/xml"},
      {".md", "text/markdown"},
  };
  std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const auto& e : table)
      if (e.ext == ext) return e.mime;
  }
  return "application/octet-stream";
}

Result<ServedAsset, std::string> resolve_asset_request(const AssetSource& source, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  // For "/docs/" these are docs, docs.html, docs/index.html and index.html. The last makes an
  // unknown path serve the start page, so the error below needs index.html to fail as well.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    std::string key = asset_key(candidate);
    std::optional<std::string> body = source.get(key);
    if (!body) continue;
    ServedAsset served{key, std::move(*body), std::string(mime_type_for(key)), std::nullopt};
    // The hashes follow the key that was found, not the request, so a fallback to index.html
    // carries that page's own policy.
    if (ends_with(key, ".html")) served.content_security_policy = content_security_policy(source.csp_hashes(key));
    return served;
  }
  return err("failed to serve the asset " + std::string(request_path));
}

}  // namespace kolve::platform
