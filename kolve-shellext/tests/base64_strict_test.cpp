/*
 * Checks decode_base64_strict from both sides: text from the test encoder must decode to the same
 * bytes, and near misses of the canonical form must give none.
 */
#include "base64_strict.hpp"

#include <gtest/gtest.h>

#include "support/png_writer.hpp"

namespace kolve::shellext {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64Strict, DecodesEveryPaddingLength) {
  // Lengths 0 to 6 reach each remainder modulo 3 at least twice: "foo" encodes to Zm9v, "fo" to
  // Zm8= and "f" to Zg==.
  for (std::string_view plain : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::string encoded = testing::encode_base64(bytes_of(plain));
    const auto decoded = decode_base64_strict(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytes_of(plain)) << encoded;
  }
}

TEST(Base64Strict, DecodesEveryByteValue) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(std::uint8_t(i));
  const auto decoded = decode_base64_strict(testing::encode_base64(all));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, all);
}

// The unused-bit cases would decode if those bits were ignored: "f" is 0x66, so the second
// character holds two data bits and four spare ones. Zg== leaves the spare bits zero, Zh== sets
// the lowest.
TEST(Base64Strict, RejectsEverythingButTheCanonicalForm) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"Zm9vYg", "padding left out"},
      {"Zm9vYg=", "padding cut short"},
      {"Zm9v\nYmFy", "line break inside"},
      {"Zm9vYmFy\n", "line break at the end"},
      {"Zm9v YmFy", "blank inside"},
      {" Zm9vYmFy", "leading blank"},
      {"data:image/png;base64,Zm9v", "data-URL prefix"},
      {"-_-_", "URL-safe alphabet"},
      {"Zh==", "non-zero unused bits after one byte"},
      {"Zm9=", "non-zero unused bits after two bytes"},
      {"Zg==Zm9v", "padding before the last group"},
      {"Zm=v", "padding inside a group"},
      {"Z===", "three padding characters"},
      {"====", "padding only"},
      {"Zm9vYmFy=", "padding after a complete group"},
      {"Zm9v\xC3\xA9Zg", "non-ASCII character"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_base64_strict(c.text)) << c.why;
}

}  // namespace
}  // namespace kolve::shellext
