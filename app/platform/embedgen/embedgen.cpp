// Build-time generator of the embedded web content: reads every file below the
// UI's build output folder, stores it Brotli-compressed, writes a perfect-hash
// index over the URL paths and the SHA-256 hashes that the security policy
// needs (every .js file, and each inline script of every HTML page).
//
//   kolve_embedgen <content folder> <fallback folder> <output .cpp>
// The fallback folder is embedded when the content folder has no index.html.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/perfect_hash.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string path;  // "/assets/x.js"
  std::string bytes;
  std::string compressed;
  std::vector<std::string> inline_hashes;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string compress(const std::string& bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string source = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return source;
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The texts of the inline (src-less) script elements of a page.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  std::string low = lower(html);
  std::size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    std::size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) break;
    std::string tag = low.substr(pos, tag_end - pos);
    std::size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    bool has_src = tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos ||
                   tag.find("\nsrc=") != std::string::npos;
    std::string text = html.substr(tag_end + 1, close - tag_end - 1);
    if (!has_src && !text.empty()) scripts.push_back(text);
    pos = close + 1;
  }
  return scripts;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kolve_embedgen <content folder> <fallback folder> <output .cpp>\n";
    return 2;
  }
  try {
    fs::path root(argv[1]);
    if (!fs::is_regular_file(root / "index.html")) {
      std::cerr << "kolve_embedgen: " << root.string() << " has no index.html; embedding " << argv[2] << "\n";
      root = argv[2];
    }
    const char* output = argv[3];
    std::vector<File> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::string rel = fs::relative(entry.path(), root).generic_string();
      File f;
      f.path = "/" + rel;
      f.bytes = read_all(entry.path());
      files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });

    std::vector<std::string> script_hashes;
    for (auto& f : files) {
      f.compressed = compress(f.bytes);
      if (ends_with(f.path, ".js")) script_hashes.push_back(sha256_source(f.bytes));
      if (ends_with(f.path, ".html"))
        for (const auto& s : inline_scripts(f.bytes)) f.inline_hashes.push_back(sha256_source(s));
    }

    std::vector<std::uint32_t> displacement, slot_entry;
    std::vector<std::string_view> keys;
    for (const auto& f : files) keys.push_back(f.path);
    if (!kolve::platform::build_perfect_hash(keys, displacement, slot_entry)) {
      std::cerr << "kolve_embedgen: no perfect hash found\n";
      return 1;
    }

    std::ostringstream out;
    out << "// Generated by kolve_embedgen from the UI's build output. Do not edit.\n"
        << "#include \"platform/assets.hpp\"\n\nnamespace kolve::host {\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "// " << files[i].path << " (" << files[i].bytes.size() << " bytes)\n";
      out << "const unsigned char data" << i << "[] = {";
      const std::string& c = files[i].compressed;
      for (std::size_t k = 0; k < c.size(); ++k) {
        if (k % 24 == 0) out << "\n";
        out << static_cast<unsigned>(static_cast<unsigned char>(c[k])) << ",";
      }
      out << "};\n";
      out << "const std::string_view page" << i << "[] = {";
      for (const auto& h : files[i].inline_hashes) out << cpp_string(h) << ",";
      if (files[i].inline_hashes.empty()) out << "\"\"";
      out << "};\n";
    }
    out << "\nconst kolve::platform::EmbeddedAsset entries[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
      out << "  {" << cpp_string(files[i].path) << ", data" << i << ", sizeof data" << i << ", page" << i << ", "
          << files[i].inline_hashes.size() << "},\n";
    if (files.empty()) out << "  {\"\", nullptr, 0, nullptr, 0},\n";
    out << "};\n\nconst std::uint32_t displacement[] = {";
    for (auto d : displacement) out << d << "u,";
    out << "};\nconst std::uint32_t slot_entry[] = {";
    for (auto s : slot_entry) out << s << "u,";
    out << "};\nconst std::string_view script_hashes[] = {";
    for (const auto& h : script_hashes) out << cpp_string(h) << ",";
    if (script_hashes.empty()) out << "\"\"";
    out << "};\n\n}  // namespace\n\n"
        << "const kolve::platform::EmbeddedAssetTable& embedded_asset_table() {\n"
        << "  static const kolve::platform::EmbeddedAssetTable table{entries, " << files.size() << ", slot_entry, {"
        << "displacement, " << displacement.size() << "u, " << files.size() << "u}, script_hashes, "
        << script_hashes.size() << "};\n  return table;\n}\n\n}  // namespace kolve::host\n";

    std::string text = out.str();
    // Rewrite only when the content changed, so an unchanged UI rebuilds nothing.
    if (fs::exists(output) && read_all(output) == text) return 0;
    std::ofstream(output, std::ios::binary) << text;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kolve_embedgen: " << e.what() << "\n";
    return 1;
  }
}
