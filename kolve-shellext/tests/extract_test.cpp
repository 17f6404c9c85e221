/*
 * Runs extract_thumbnail_png on project file texts built in memory, so the JSON search, the base64
 * decoder and the signature check are exercised together. One sample PNG is encoded, quoted and
 * placed in a file; the tests then vary the member's place, its text or the JSON around it.
 * Rejected cases sit in tables with a reason that is printed when a case is wrongly accepted.
 */
#include "extract.hpp"

#include <gtest/gtest.h>

#include "support/png_writer.hpp"

namespace kolve::shellext {
namespace {

using testing::encode_base64;
using testing::json_string;
using testing::project_file_text;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The span refers to the temporary vector, which lives until the return expression is complete;
// the result owns its bytes.
std::optional<std::vector<std::uint8_t>> extract_from(const std::string& file) {
  return extract_thumbnail_png(bytes_of(file));
}

// Encoded on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<std::uint8_t>& sample_png() {
  static const auto png = testing::encode_png(testing::quadrant_image(16, 9));
  return png;
}

std::string sample_file() { return project_file_text(json_string(encode_base64(sample_png()))); }

TEST(ExtractThumbnail, WellFormedFileGivesThePngBytes) {
  const auto png = extract_from(sample_file());
  ASSERT_TRUE(png);
  EXPECT_EQ(*png, sample_png());
}

// Wherever the PNG text appears here it is valid, so a rejection comes from its place or from the
// member's final value, not from its content.
TEST(ExtractThumbnail, OnlyATopLevelStringCounts) {
  const std::string b64 = json_string(encode_base64(sample_png()));
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {project_file_text(std::nullopt), "no thumbnail (saved before thumbnails existed)"},
      {project_file_text("null"), "null"},
      {project_file_text("42"), "number"},
      {project_file_text("true"), "boolean"},
      {project_file_text("[" + b64 + "]"), "array holding the text"},
      {project_file_text("{\"png\": " + b64 + "}"), "object holding the text"},
      {"{\"meta\": {\"thumbnail\": " + b64 + "}}", "nested member of the same name"},
      {"[{\"thumbnail\": " + b64 + "}]", "top-level array"},
      {b64, "top-level string"},
      {"{\"thumbnail\": " + b64 + ", \"thumbnail\": null}", "a later duplicate that is not a string"},
  };
  for (const auto& c : cases) EXPECT_FALSE(extract_from(c.file)) << c.why;
}

TEST(ExtractThumbnail, LastDuplicateAndEscapedKeysAreRead) {
  const std::string b64 = json_string(encode_base64(sample_png()));
  EXPECT_TRUE(extract_from("{\"thumbnail\": 1, \"thumbnail\": " + b64 + "}"));
  EXPECT_TRUE(extract_from("{\"thumb\\u006eail\": " + b64 + "}"));
  EXPECT_TRUE(extract_from("{\"thumbnail\": {\"thumbnail\": 1}, \"thumbnail\": " + b64 + "}"));
}

TEST(ExtractThumbnail, BadBase64OrNotAPngGivesNone) {
  const std::string good = encode_base64(sample_png());
  std::string unpadded = good;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // The sample is 653 bytes, 3 * 217 + 2, so its base64 ends in one '='. A sample whose size is a
  // multiple of 3 would make the "padding left out" case identical to the good text.
  ASSERT_NE(unpadded, good) << "the sample must need padding";
  // The text as a JSON string with `middle` written into it after 76 characters.
  const auto broken_at_76 = [&](std::string_view middle) {
    std::string text(1, '"');
    // 76 is a multiple of 4, so the break falls between two complete base64 groups. The last
    // append takes the rest of `good` from offset 76 on.
    text.append(good, 0, 76).append(middle).append(good, 76).push_back('"');
    return text;
  };
  // Longer than eight bytes, so it is the signature comparison that turns it down and not the size
  // test.
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1};
  const std::vector<std::uint8_t> signature_only(kPngSignature.begin(), kPngSignature.end());
  // Seven correct bytes: the size test has to reject them before the comparison would read an
  // eighth.
  const std::vector<std::uint8_t> short_signature(kPngSignature.begin(), kPngSignature.begin() + 7);
  const struct {
    std::string thumbnail;
    const char* why;
  } cases[] = {
      {broken_at_76("\\n"), "escaped line break inside"},
      {broken_at_76("\\r\\n"), "escaped CR LF inside"},
      {broken_at_76("\n"), "raw line break (not even JSON)"},
      {json_string(unpadded), "padding left out"},
      {json_string("data:image/png;base64," + good), "data-URL prefix"},
      {json_string(""), "empty text"},
      {json_string(encode_base64(jpeg)), "a JPEG"},
      {json_string(encode_base64(short_signature)), "shorter than the signature"},
  };
  for (const auto& c : cases) EXPECT_FALSE(extract_from(project_file_text(c.thumbnail))) << c.why;
  // Exactly the eight signature bytes pass here: whether they decode is the
  // image decoder's business.
  EXPECT_TRUE(extract_from(project_file_text(json_string(encode_base64(signature_only)))));
}

TEST(ExtractThumbnail, TruncatedFileGivesNone) {
  const std::string file = sample_file();
  // The quotes in the search keep it from stopping at "thumbnailSvg". The key, colon, blank and
  // opening quote take 14 characters, so the cut falls 26 characters into the base64 text.
  const std::size_t inside_thumbnail = file.find("\"thumbnail\"") + 40;
  // The file ends in a quote, a line break and a brace. Cutting 3 characters leaves the string
  // open; cutting 1 leaves the thumbnail complete and the object unclosed, so the file is refused
  // although the reader has already seen the text.
  for (std::size_t length :
       {std::size_t(0), std::size_t(1), file.size() / 2, inside_thumbnail, file.size() - 3, file.size() - 1})
    EXPECT_FALSE(extract_from(file.substr(0, length))) << "cut at " << length << " of " << file.size();
}

TEST(ExtractThumbnail, ByteOrderMarkIsRejected) {
  EXPECT_FALSE(extract_from("\xEF\xBB\xBF" + sample_file()));
  // These two bytes are not the mark that find_thumbnail_member looks for; the file fails in the
  // parser, as 0xFF cannot start a JSON value.
  EXPECT_FALSE(extract_from("\xFF\xFE" + sample_file()));
}

TEST(ExtractThumbnail, OnlyWhiteSpaceMayFollowTheValue) {
  EXPECT_TRUE(extract_from(" \t\r\n" + sample_file() + "\n \r\n\t"));
  EXPECT_FALSE(extract_from(sample_file() + "\n{}"));
  EXPECT_FALSE(extract_from(sample_file() + "x"));
  // Built with a count because a plain "\0" literal would be appended as an empty string.
  EXPECT_FALSE(extract_from(sample_file() + std::string(1, '\0')));
  EXPECT_FALSE(extract_from(sample_file() + std::string(1, '\0') + "garbage"));
}

TEST(ExtractThumbnail, InvalidJsonAnywhereGivesNone) {
  const std::string b64 = json_string(encode_base64(sample_png()));
  const char* broken[] = {
      "{\"meta\": \"\xC3\x28\", \"thumbnail\": ",  // invalid UTF-8 in another text
      "{\"meta\": \"\\ud800\", \"thumbnail\": ",   // lone surrogate escape
      "{\"meta\": 1e400, \"thumbnail\": ",         // number out of range
      "{\"meta\": [1, 2,], \"thumbnail\": ",       // trailing comma
      "{'meta': 1, \"thumbnail\": ",               // single quotes
      "{\"meta\": NaN, \"thumbnail\": ",           // not a JSON number
  };
  // Each head stops just before the thumbnail's value, so a good thumbnail follows the defect and
  // must still not be returned.
  for (const char* head : broken) EXPECT_FALSE(extract_from(head + b64 + "}")) << head;
}

TEST(ExtractThumbnail, HugeFileIsReadWhole) {
  // 32 MiB of drawing markup before the thumbnail, plus deep but valid nesting.
  std::string big_svg(32u << 20, 'A');
  // Valid nesting 10000 deep: the member reader's depth has to come back to 1 for the thumbnail
  // after it to count as top-level.
  std::string nesting = std::string(10000, '[') + std::string(10000, ']');
  const std::string file = "{\n  \"thumbnailSvg\": \"" + big_svg + "\",\n  \"deep\": " + nesting +
                           ",\n  \"thumbnail\": " + json_string(encode_base64(sample_png())) + "\n}";
  const auto png = extract_from(file);
  ASSERT_TRUE(png);
  EXPECT_EQ(*png, sample_png());
}

}  // namespace
}  // namespace kolve::shellext
