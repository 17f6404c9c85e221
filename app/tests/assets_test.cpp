/*
 * Checks how a request for a page asset becomes a key, a body, a MIME type and a content security
 * policy, and how the embedded files behind it are packed, indexed and hashed. The request tests
 * run on a small site held in a map, so their expected keys can be read off sample_site. The later
 * tests take the building blocks one by one: Brotli streams, the perfect hash and the scan for
 * inline scripts. One test walks the generated table itself, and its results therefore depend on
 * the assets that were built in.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

#include "lib.hpp"
#include "platform/assets.hpp"
#include "platform/csp.hpp"
#include "platform/embed_scan.hpp"
#include "platform/perfect_hash.hpp"

using namespace kolve::platform;

namespace {

std::string compress(const std::string& bytes, int quality = 11) {
  // The encoder reads size as the room in the output and overwrites it with the length it wrote;
  // the resize below cuts the text to that length.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// An asset source over a plain map, with one page hash list.
class MapSource : public AssetSource {
 public:
  std::map<std::string, std::string> files;
  std::optional<std::string> get(std::string_view path) const override {
    // The map is keyed by std::string without a transparent comparator, so the view has to be
    // copied for the lookup.
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::pair<std::string_view, std::span<const unsigned char>>> entries() const override { return {}; }
  std::vector<CspHash> csp_hashes(std::string_view page) const override {
    // The sources carry their single quotes already, as they stand in a policy. /inline.html gets
    // a third one, which tells a hash of one page from those shared by all.
    std::vector<CspHash> h{{CspHash::Kind::script, "'sha256-main'"}, {CspHash::Kind::script, "'sha256-report'"}};
    if (page == "/inline.html") h.push_back({CspHash::Kind::script, "'sha256-inline'"});
    return h;
  }
};

MapSource sample_site() {
  MapSource s;
  s.files = {{"/index.html", "entry"},
             {"/about.html", "about page"},
             {"/docs/index.html", "docs index"},
             {"/assets/index-abc.js", "bundle"},
             {"/b.js", "b"},
             {"/inline.html", "inline"},
             {"/fonts/KaTeX_Main.woff2", "font"}};
  return s;
}

}  // namespace

// Empty and "." components drop out and a backslash separates like a slash, while ".." stays as an
// ordinary component: "a/../b.js" becomes "/a/../b.js", not "/b.js". "..foo" is a plain name.
TEST(AssetKey, JoinsComponentsAndKeepsDotDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"", "/"},
      {"a//b", "/a/b"},
      {"a/./b/", "/a/b"},
      {"a\\b.js", "/a/b.js"},
      {"../index.html", "/../index.html"},
      {"a/../b.js", "/a/../b.js"},
      {"./", "/"},
      {"..foo/x", "/..foo/x"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(asset_key(in), want) << in;
}

TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode("/index%2Ehtml"), "/index.html");
  EXPECT_EQ(percent_decode("/%E4%BA%8B.png"), "/\xE4\xBA\x8B.png");
  EXPECT_EQ(percent_decode("/a%ZZ%4"), "/a%ZZ%4");  // not escapes: kept as they are
  EXPECT_EQ(percent_decode("/%FF.js"), "/\xEF\xBF\xBD.js");
  // C3 opens a two-byte sequence whose second byte is absent, so one replacement character (EF BF
  // BD) stands in for it.
  EXPECT_EQ(percent_decode("/%C3"), "/\xEF\xBF\xBD");  // truncated sequence
}

// A path without a file of its own may still match with ".html" or "/index.html" added: "/about"
// gives "/about.html" and "/docs" gives "/docs/index.html". What matches nothing gets the entry
// page, so a route such as "/editor/some/route" loads the program, and so does a missing script.
TEST(ResolveAssetRequest, TableOfRequests) {
  MapSource site = sample_site();
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index%2Ehtml", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/index-abc.js/", "/assets/index-abc.js"},
      {"/assets/missing-123.js", "/index.html"},
      {"/editor/some/route", "/index.html"},
      {"/a/../b.js", "/index.html"},  // ".." never climbs to /b.js
      {"/..%2Fb.js", "/index.html"},
      {"//b.js", "/b.js"},
      {"/fonts/KaTeX_Main.woff2", "/fonts/KaTeX_Main.woff2"},
  };
  for (auto [request, key] : cases) {
    auto served = resolve_asset_request(site, request);
    ASSERT_TRUE(served.ok()) << request;
    EXPECT_EQ(served->key, key) << request;
    // The body is compared with the file under the expected key, so a right key with another
    // file's content fails too.
    EXPECT_EQ(served->body, *site.get(key)) << request;
  }
}

TEST(ResolveAssetRequest, MimeTypesAndPolicyOnHtmlOnly) {
  MapSource site = sample_site();
  auto page = resolve_asset_request(site, "/");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->mime, "text/html");
  ASSERT_TRUE(page->content_security_policy.has_value());
  // The closing semicolon in the searched text matters: it shows that no further hash follows the
  // two shared ones on this page.
  EXPECT_NE(page->content_security_policy->find("script-src 'self' 'sha256-main' 'sha256-report';"), std::string::npos);

  auto inline_page = resolve_asset_request(site, "/inline.html");
  EXPECT_NE(inline_page->content_security_policy->find("'sha256-report' 'sha256-inline';"), std::string::npos);

  auto js = resolve_asset_request(site, "/assets/index-abc.js");
  EXPECT_EQ(js->mime, "text/javascript");
  EXPECT_FALSE(js->content_security_policy.has_value());
  EXPECT_EQ(resolve_asset_request(site, "/fonts/KaTeX_Main.woff2")->mime, "font/woff2");
  // The extension is matched whatever its case; a name without one gets the general binary type.
  EXPECT_EQ(mime_type_for("/x.SVG"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("/noext"), "application/octet-stream");
}

// With no files at all even the fallback to /index.html finds nothing, which is the case that ends
// in an error instead of an answer.
TEST(ResolveAssetRequest, NoEntryPageIsAFailureNamingThePath) {
  MapSource empty;
  auto r = resolve_asset_request(empty, "/some/route");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("/some/route"), std::string::npos);
}

TEST(ContentSecurityPolicy, ExactTextWithHashes) {
  // The whole policy is compared, so a change to any directive or to their order has to be made
  // here too. Each hash joins the directive of its kind, after the fixed sources.
  EXPECT_EQ(content_security_policy({{CspHash::Kind::script, "'sha256-A'"}, {CspHash::Kind::style, "'sha256-S'"}}),
            "default-src 'self'; script-src 'self' 'sha256-A'; style-src 'self' 'unsafe-inline' 'sha256-S'; "
            "img-src 'self' data: blob: asset: asset://localhost; font-src 'self' data:; connect-src 'self' ipc: "
            "ipc://localhost; frame-src 'none'");
}

TEST(Brotli, RoundTripAndBrokenStreams) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string packed = compress(text);
  EXPECT_EQ(brotli_decompress(bytes_of(packed)), text);
  // An empty text is a successful result, distinct from the nullopt of a broken stream.
  EXPECT_EQ(brotli_decompress(bytes_of(compress(""))), "");

  std::string truncated = packed.substr(0, packed.size() / 2);
  EXPECT_FALSE(brotli_decompress(bytes_of(truncated)).has_value());
  // Bytes after the end of a complete stream make it invalid, just as a missing half does.
  EXPECT_FALSE(brotli_decompress(bytes_of(packed + "xx")).has_value());
  EXPECT_FALSE(brotli_decompress(bytes_of(std::string("not brotli at all"))).has_value());

  // Incompressible bytes (like a WOFF2 font) get longer, yet come back exactly.
  std::string noise;
  std::uint32_t x = 12345;
  // A linear congruential generator with a fixed seed gives the same bytes on every run. The
  // unsigned product wraps at 32 bits, and the top byte is taken because the low bits of such a
  // generator repeat quickly.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  std::string packed_noise = compress(noise);
  EXPECT_GT(packed_noise.size(), noise.size());
  EXPECT_EQ(brotli_decompress(bytes_of(packed_noise)), noise);
}

TEST(PerfectHash, EveryKeyFindsItsOwnSlot) {
  // Three names and 63 generated ones make 66 keys, many of which differ in their number alone.
  std::vector<std::string> names = {"/index.html", "/favicon.png", "/icons.svg"};
  for (int i = 0; i < 63; ++i) names.push_back("/assets/KaTeX_Font" + std::to_string(i) + "-abcdefgh.woff2");
  std::vector<std::string_view> keys(names.begin(), names.end());
  std::vector<std::uint32_t> displacement, slot_entry;
  ASSERT_TRUE(build_perfect_hash(keys, displacement, slot_entry));
  PerfectHashIndex index{displacement.data(), static_cast<std::uint32_t>(displacement.size()),
                         static_cast<std::uint32_t>(keys.size())};
  std::vector<bool> seen(keys.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    // The lookup has two steps: the hash gives a slot, and slot_entry gives the index of the key
    // that owns the slot. Leaving out the second step would compare slots with key order.
    std::uint32_t e = slot_entry[index.slot_of(keys[i])];
    EXPECT_EQ(e, i);
    seen[e] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(keys.size()));
}

TEST(EmbeddedAssetTable, GeneratedTableAnswersEveryEntry) {
  const EmbeddedAssetTable& table = kolve::host::embedded_asset_table();
  EmbeddedAssetSource source(table);
  ASSERT_GT(table.count, 0u);
  std::size_t js = 0;
  for (const auto& [path, stream] : source.entries()) {
    const EmbeddedAsset* found = table.find(path);
    ASSERT_NE(found, nullptr) << path;
    EXPECT_EQ(found->path, path);
    EXPECT_TRUE(source.get(path).has_value()) << path;
    // The length test comes first because size() - 3 would wrap around for a shorter path and make
    // substr throw.
    if (path.size() > 3 && path.substr(path.size() - 3) == ".js") ++js;
  }
  // The table holds one script hash for each .js file, so a script embedded without its hash shows
  // up here.
  EXPECT_EQ(table.script_hash_count, js);
  EXPECT_TRUE(source.get("/index.html").has_value());
  // Paths match whole: one letter short or without the leading slash finds nothing, and this
  // source does not fall back to the entry page.
  EXPECT_FALSE(source.get("/index.htm").has_value());
  EXPECT_FALSE(source.get("index.html").has_value());
  for (std::size_t i = 0; i < table.script_hash_count; ++i) EXPECT_EQ(table.script_hashes[i].substr(0, 8), "'sha256-");
}

TEST(EmbedScan, InlineScriptsOfAPage) {
  const std::string page = R"(<!doctype html><html><head>
    <script type="module" crossorigin src="/assets/index-abc.js"></script>
    <SCRIPT>window.a = 1;</SCRIPT>
    <script></script>
    <script type="text/javascript" data-src="x">b()</script>
    <scripts>not a script</scripts>
    <script
      src = "/x.js"></script>
  </head></html>)";
  // Two scripts remain. Those with a src are left out, even with spaces around the equals sign,
  // and so is the empty one; data-src is not src, and <scripts> is another tag. Upper-case tags
  // count.
  EXPECT_EQ(inline_scripts(page), (std::vector<std::string>{"window.a = 1;", "b()"}));
  EXPECT_TRUE(inline_scripts("<p>no scripts</p>").empty());
}

TEST(EmbedScan, Sha256SourceExpression) {
  // SHA-256 of "abc", standard base64 with padding.
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}
