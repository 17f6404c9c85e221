/*
 * Checks how an update manifest is parsed and how an update is chosen from it. Manifest text goes
 * through read_manifest, which yields either a manifest or an error text; select_update then
 * combines the manifest with the current version and a platform key into a result and an optional
 * checksum. The parsing tests pin defaults, repeated keys, error texts and very deep nesting. The
 * selection tests reuse the parser through read_ok, so a parsing fault can make them fail too.
 */
#include <gtest/gtest.h>

#include "kolve/update/manifest.hpp"
#include "kolve/update/select.hpp"

namespace kolve::update {
namespace {

// A failed read is reported with the parser's error, and an empty manifest is returned so that the
// test goes on without touching an empty optional.
Manifest read_ok(const std::string& text) {
  ManifestRead read = read_manifest(text);
  EXPECT_TRUE(read.manifest) << read.error;
  return read.manifest.value_or(Manifest{});
}

TEST(Manifest, ReadsEveryMemberAndDefaults) {
  Manifest m = read_ok(R"({"version":"2.0.0"})");
  EXPECT_EQ(m.version, "2.0.0");
  EXPECT_EQ(m.notes, "");
  EXPECT_FALSE(m.page);
  EXPECT_TRUE(m.downloads.empty());
  EXPECT_TRUE(m.platforms.empty());

  // Unknown members are skipped, and a repeated key deep inside one ("y") is tolerated. A null
  // page, url or sha256 reads the same as an absent one.
  m = read_ok(R"({"version":"2.0.0","notes":"a\nb","page":null,"extra":{"x":[1,{"y":2,"y":3}]},
      "downloads":{"linux":"https://d/l.deb","windows":"https://d/w.exe"},
      "platforms":{"linux":{"version":"2.1.0","url":null,"sha256":null,"more":1},
                   "windows":{"version":"2.0.1","url":"https://d/x.exe"}}})");
  EXPECT_EQ(m.notes, "a\nb");
  EXPECT_FALSE(m.page);
  EXPECT_EQ(m.downloads.at("linux"), "https://d/l.deb");
  EXPECT_EQ(m.platforms.at("linux").version, "2.1.0");
  EXPECT_FALSE(m.platforms.at("linux").url);
  EXPECT_EQ(m.platforms.at("windows").url.value_or(""), "https://d/x.exe");
}

TEST(Manifest, RepeatedPlatformKeysKeepTheLaterValue) {
  // Platform names are map keys, not fields of a record, so a repeat replaces the earlier value. A
  // repeated field such as `version` is an error instead.
  Manifest m = read_ok(R"({"version":"1","downloads":{"linux":"a","linux":"b"},
      "platforms":{"linux":{"version":"1"},"linux":{"version":"2"}}})");
  EXPECT_EQ(m.downloads.at("linux"), "b");
  EXPECT_EQ(m.platforms.at("linux").version, "2");
}

TEST(Manifest, ChecksumIsReadAsLowerCaseHex) {
  std::string hex(64, 'A');
  // The digits are normalised to lower case, the form in which GLib writes the hash of a
  // downloaded file.
  Manifest m = read_ok(R"({"version":"1","platforms":{"linux":{"version":"2","sha256":")" + hex + R"("}}})");
  EXPECT_EQ(m.platforms.at("linux").sha256.value_or(""), std::string(64, 'a'));
}

struct BadCase {
  const char* name;
  std::string text;
  // Only a part of the error has to match, so the parser may add positions or other detail around
  // it.
  const char* error_part;
};

TEST(Manifest, RefusesWhatIsNotAManifest) {
  // The cases fall into text that is not valid JSON, wrong or missing members, and repeated
  // fields. Errors inside an entry name the full path, such as `platforms.linux.url`. Null is
  // refused for notes and downloads, although it is accepted for page. A repeated unknown member
  // is refused at the top level, too.
  const BadCase cases[] = {
      {"html", "<!DOCTYPE html><html><body>404</body></html>", "syntax error"},
      {"empty", "", "syntax error"},
      {"bom", "\xEF\xBB\xBF{\"version\":\"2.0.0\"}", "byte-order mark"},
      {"trailing", R"({"version":"2.0.0"} x)", "syntax error"},
      {"array", R"(["2.0.0"])", "expected a manifest object"},
      {"no version", R"({"notes":"x"})", "missing field `version`"},
      {"number version", R"({"version":2})", "invalid type: number `2`, expected a string at `version`"},
      {"null notes", R"({"version":"1","notes":null})", "invalid type: null, expected a string at `notes`"},
      {"number page", R"({"version":"1","page":3})", "at `page`"},
      {"null downloads", R"({"version":"1","downloads":null})", "at `downloads`"},
      {"link not text", R"({"version":"1","downloads":{"linux":1}})", "at `downloads.linux`"},
      {"entry not object", R"({"version":"1","platforms":{"linux":"2"}})", "at `platforms.linux`"},
      {"entry without version", R"({"version":"1","platforms":{"linux":{"url":"u"}}})",
       "missing field `version` in `platforms.linux`"},
      {"entry url number", R"({"version":"1","platforms":{"linux":{"version":"2","url":5}}})",
       "at `platforms.linux.url`"},
      {"bad checksum", R"({"version":"1","platforms":{"linux":{"version":"2","sha256":"abc"}}})",
       "expected 64 hexadecimal digits"},
      {"duplicate version", R"({"version":"1","version":"2"})", "duplicate field `version`"},
      {"duplicate unknown", R"({"version":"1","x":1,"x":1})", "duplicate field `x`"},
      {"duplicate in entry", R"({"version":"1","platforms":{"linux":{"version":"2","url":"a","url":"b"}}})",
       "duplicate field `url` in `platforms.linux`"},
      {"bad utf-8", std::string("{\"version\":\"\xff\"}"), "invalid string"},
  };
  for (const auto& c : cases) {
    ManifestRead read = read_manifest(c.text);
    EXPECT_FALSE(read.manifest) << c.name;
    EXPECT_NE(read.error.find(c.error_part), std::string::npos) << c.name << ": " << read.error;
  }
}

// Found by fuzzing: every nested value kept the whole path to it, so a body
// of a few hundred kilobytes of nesting took gigabytes to read.
TEST(Manifest, ReadsDeeplyNestedUnknownMembers) {
  const std::size_t depth = 100000;
  std::string nested = std::string(depth, '[') + std::string(depth, ']');
  std::string objects;
  // 100000 / 10 gives 10000 nested objects, closed by as many braces below, so that both arrays
  // and objects are tested at depth.
  for (std::size_t i = 0; i < depth / 10; ++i) objects += "{\"a\":";
  objects += "1" + std::string(depth / 10, '}');
  Manifest m = read_ok(R"({"version":"2.0.0","extra":)" + nested + R"(,"more":)" + objects + "}");
  EXPECT_EQ(m.version, "2.0.0");
  // The repeated field comes after the deep value, so the path in the error shows that the parser
  // found its way back to `platforms.linux`.
  ManifestRead duplicate = read_manifest(R"({"version":"1","platforms":{"linux":{"version":"2","x":)" + nested +
                                         R"(,"url":"a","url":"b"}}})");
  EXPECT_NE(duplicate.error.find("duplicate field `url` in `platforms.linux`"), std::string::npos) << duplicate.error;
}

UpdateCheckResult pick(const std::string& text, const std::string& key = "linux") {
  // The current version is fixed at 1.9.0; the expectations on has_update below compare against
  // it.
  return select_update("1.9.0", read_ok(text), key).result;
}

TEST(Select, ChoosesVersionAndLinkForThePlatform) {
  auto r = pick(R"({"version":"2.0.0"})");
  EXPECT_EQ(r.current, "1.9.0");
  EXPECT_EQ(r.latest, "2.0.0");
  EXPECT_TRUE(r.has_update);
  EXPECT_EQ(r.notes, "");
  EXPECT_FALSE(r.url);

  // The platform's own version wins over the general one. Its entry has no link, so the one under
  // downloads is taken, ahead of the page.
  r = pick(R"({"version":"2.0.0","page":"https://p","downloads":{"linux":"https://d"},
      "platforms":{"linux":{"version":"2.1.0"}}})");
  EXPECT_EQ(r.latest, "2.1.0");
  EXPECT_EQ(r.url.value_or(""), "https://d");

  // With no link in the entry or under downloads, the page is the last resort.
  r = pick(R"({"version":"2.0.0","page":"https://p","platforms":{"linux":{"version":"2.1.0"}}})");
  EXPECT_EQ(r.url.value_or(""), "https://p");

  r = pick(R"({"version":"2.0.0","downloads":{"linux":"https://d"},
      "platforms":{"linux":{"version":"2.1.0","url":"https://e"}}})");
  EXPECT_EQ(r.url.value_or(""), "https://e");

  // Keys are compared exactly.
  r = pick(R"({"version":"2.0.0","platforms":{"Linux":{"version":"3.0.0","url":"https://e"}}})");
  // The "Linux" entry is ignored for the key "linux", so its 3.0.0 and its link do not appear.
  EXPECT_EQ(r.latest, "2.0.0");
  EXPECT_FALSE(r.url);

  // The comparison copes with the spaces and the leading "v", while the reported text stays
  // exactly as the manifest has it.
  r = pick(R"({"version":" v2.0.0 ","notes":"n"})");
  EXPECT_EQ(r.latest, " v2.0.0 ");
  EXPECT_TRUE(r.has_update);
  EXPECT_EQ(r.notes, "n");

  // A pre-release ranks below its release, so 1.9.0-beta.1 is not newer than 1.9.0.
  r = pick(R"({"version":"1.9.0-beta.1"})");
  EXPECT_FALSE(r.has_update);
  r = pick(R"({"version":"01.9.0"})");
  EXPECT_FALSE(r.has_update);
}

TEST(Select, ChecksumBelongsToThePlatformLinkOnly) {
  std::string hex(64, 'b');
  // The link comes from downloads here, and the hash in the platform entry still applies to it.
  auto s = select_update("1.9.0",
                         read_ok(R"({"version":"2","downloads":{"linux":"https://d"},
      "platforms":{"linux":{"version":"2.1.0","sha256":")" +
                                 hex + R"("}}})"),
                         "linux");
  EXPECT_EQ(s.sha256.value_or(""), hex);
  EXPECT_TRUE(s.result.verified);
  // The same hash is dropped when the link falls back to the page, since it describes an installer
  // and not a web page. The result must then not claim to be verified.
  s = select_update("1.9.0",
                    read_ok(R"({"version":"2","page":"https://p",
      "platforms":{"linux":{"version":"2.1.0","sha256":")" +
                            hex + R"("}}})"),
                    "linux");
  EXPECT_EQ(s.result.url.value_or(""), "https://p");
  EXPECT_FALSE(s.sha256);
  EXPECT_FALSE(s.result.verified);
}

TEST(Select, ReplyKeepsItsMemberOrder) {
  // The last two members are left to their defaults, which the expected text shows as false.
  UpdateCheckResult r{"1.9.0", "2.0.0", true, "n", std::nullopt};
  EXPECT_EQ(
      to_json(r).dump(),
      R"({"current":"1.9.0","latest":"2.0.0","has_update":true,"notes":"n","url":null,"verified":false,"installer":false})");
}

// Only a link whose file name is an installer type is downloaded; a release
// page, or a download link to a web page, is opened in the browser instead.
TEST(Select, TellsAnInstallerLinkFromAWebPage) {
  // The file name in the link decides, not the member it came from: a page that points at a .deb
  // counts as an installer. The query is no part of the name, so "get?file=kolve.deb" is just
  // "get". Without a link the answer is false.
  const std::pair<const char*, bool> cases[] = {
      {R"({"version":"2.0.0","page":"https://h/releases/2.0.0"})", false},
      {R"({"version":"2.0.0","page":"https://h/kolve_2.0.0_amd64.deb"})", true},
      {R"({"version":"2.0.0","downloads":{"linux":"https://h/kolve.deb?token=abc"}})", true},
      {R"({"version":"2.0.0","downloads":{"linux":"https://h/Kolve.AppImage#x"}})", true},
      {R"({"version":"2.0.0","downloads":{"linux":"https://h/download.html"}})", false},
      {R"({"version":"2.0.0","downloads":{"linux":"https://h/get?file=kolve.deb"}})", false},
      {R"({"version":"2.0.0","platforms":{"linux":{"version":"2.0.0","url":"https://h/"}}})", false},
      {R"({"version":"2.0.0"})", false},
  };
  for (const auto& [manifest, installer] : cases)
    EXPECT_EQ(select_update("1.9.0", read_ok(manifest), "linux").result.installer, installer) << manifest;
}

}  // namespace
}  // namespace kolve::update
