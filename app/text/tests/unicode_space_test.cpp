/*
 * Runs two fixed tables against the white-space functions. The parameterised test feeds the first
 * text of a pair to trim_white_space and compares the result with the second; the plain test asks
 * is_white_space about single code points, so a failure there points at the predicate rather than
 * at the decoding or trimming built on it.
 */
#include <gtest/gtest.h>

#include "text/unicode_space.hpp"

namespace kolve::text {
namespace {

// Both are C strings, so a NUL inside a case would end its text there.
struct TrimCase {
  const char* text;
  const char* trimmed;
};

class WhiteSpaceTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(WhiteSpaceTrim, RemovesOuterWhiteSpaceOnly) { EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed); }

INSTANTIATE_TEST_SUITE_P(
    Texts, WhiteSpaceTrim,
    ::testing::Values(TrimCase{"", ""}, TrimCase{"   ", ""}, TrimCase{"abc", "abc"},
                      TrimCase{"  https://a b/  ", "https://a b/"}, TrimCase{"\t\n\v\f\rx\r\n", "x"},
                      TrimCase{"\u3000x\u3000", "x"},  // ideographic space
                      TrimCase{"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u0085x", "x"},
                      TrimCase{"x\u00a0", "x"}, TrimCase{"\u200bx\u200b", "\u200bx\u200b"},  // zero width: no
                      TrimCase{"\ufeffx", "\ufeffx"},                                        // BOM is not White_Space
                      TrimCase{"\u4e2d ", "\u4e2d"}, TrimCase{" \u4e2d\u6587 ", "\u4e2d\u6587"},
                      TrimCase{"\xff x \xff", "\xff x \xff"},  // invalid bytes end the trim on their side
                      TrimCase{" \xe4\xb8", "\xe4\xb8"}, TrimCase{"\xe3\x80 x", "\xe3\x80 x"}));

TEST(WhiteSpace, PropertyTable) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Neighbours of the accepted values (0x08 and 0x0E lie just outside 0x09 to 0x0D) and invisible
  // characters without the property.
  for (char32_t c : {0x08, 0x0E, 0x1C, 0x1F, 0x41, 0x180E, 0x200B, 0x2060, 0xFEFF})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace kolve::text
