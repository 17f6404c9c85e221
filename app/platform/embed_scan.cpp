/*
 * Finds the inline scripts in a page and turns bytes into hash sources for its security policy.
 * The search runs on a lowercased copy, but the texts are cut from the original, because a hash
 * must cover the exact bytes.
 */
#include "platform/embed_scan.hpp"

#include <glib.h>

#include <cctype>
#include <regex>

namespace kolve::platform {

std::string sha256_source(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  // Encodes the 32 raw digest bytes, not their hex form; the returned buffer is ours to free.
  gchar* b64 = g_base64_encode(digest, len);
  std::string source = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return source;
}

std::vector<std::string> inline_scripts(const std::string& html) {
  std::string low = html;
  for (auto& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The character required before src keeps attributes such as data-src from counting.
  static const std::regex src_attribute(R"([\s/]src\s*=)");
  std::vector<std::string> scripts;
  std::size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    std::size_t after_name = pos + 7;
    if (after_name < low.size() && !std::isspace(static_cast<unsigned char>(low[after_name])) &&
        low[after_name] != '>') {
      pos = after_name;  // "<scripts>" or similar: not a script element
      continue;
    }
    std::size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::size_t close = low.find("</script", tag_end);
    // A script without a closing tag ends the scan; those found before it are still returned.
    if (close == std::string::npos) break;
    std::string tag = low.substr(pos + 7, tag_end - pos - 7);
    // Lowercasing byte by byte keeps the length, so offsets found in low also fit html.
    std::string text = html.substr(tag_end + 1, close - tag_end - 1);
    if (!std::regex_search(tag, src_attribute) && !text.empty()) scripts.push_back(text);
    pos = close + 1;
  }
  return scripts;
}

}  // namespace kolve::platform
