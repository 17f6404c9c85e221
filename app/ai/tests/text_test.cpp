/*
 * Checks the text helpers at byte level: UTF-8 decoding in chunks and in one go, trimming and
 * lower-casing. The stream decoder appends to the caller's string and carries an unfinished
 * character into the next chunk, whereas the one-shot decoder has no next chunk and replaces such
 * a tail at once.
 */
#include <gtest/gtest.h>

#include "kolve/ai/text.hpp"

using namespace kolve::ai;

namespace {
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// A single decoder sees all chunks in order, which lets split characters join. What is still
// carried at the end does not appear in the result.
std::string decode_chunks(const std::vector<std::string>& chunks) {
  Utf8StreamDecoder decoder;
  std::string out;
  for (const auto& c : chunks) decoder.push_chunk(c, out);
  return out;
}
}  // namespace

TEST(Utf8StreamDecoder, DecodesAcrossChunksAndReplacesInvalidSequences) {
  // A valid beginning that breaks off becomes one U+FFFD (F0 9F 98 before "A"), while bytes that
  // cannot form a beginning are replaced singly: E0 80 gives two, ED A0 80 three. Some literals
  // are split because a hex escape would swallow a following "A" or "b" as another digit.
  struct Case {
    std::vector<std::string> chunks;
    std::string text;
  } cases[] = {
      {{"\xC3", "\xA9"}, "\xC3\xA9"},  // two-byte character split
      {{"a\xE4", "\xB8",
        "\xAD"
        "b"},
       "a\xE4\xB8\xAD"
       "b"},                                           // three bytes over three chunks
      {{"\xF0\x9F", "\x98\x80"}, "\xF0\x9F\x98\x80"},  // four bytes split in half
      {{"\xFF\x41"}, R + "A"},                         // FF 41 → U+FFFD A
      {{"\xE0\x80"}, R + R},                           // overlong: each byte on its own
      {{"\xED\xA0\x80"}, R + R + R},                   // surrogate
      {{"\xF0\x9F\x98"
        "A"},
       R + "A"},  // truncated sequence then ASCII
      {{"\xF0\x9F",
        "\x98"
        "A"},
       R + "A"},                 // the same split across chunks
      {{"\xC3", "A"}, R + "A"},  // carry that turns out invalid
      {{"\x80\x80"}, R + R},     // lone continuation bytes
      {{"plain ascii", " and more"}, "plain ascii and more"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_chunks(c.chunks), c.text);
}

TEST(Utf8StreamDecoder, FirstChunkOfASplitCharacterContributesNothing) {
  Utf8StreamDecoder decoder;
  std::string out;
  decoder.push_chunk("x\xE4\xB8", out);
  EXPECT_EQ(out, "x");
  EXPECT_EQ(decoder.carry(), "\xE4\xB8");
  decoder.push_chunk("\xAD", out);
  EXPECT_EQ(out, "x\xE4\xB8\xAD");
  EXPECT_TRUE(decoder.carry().empty());
}

TEST(Utf8Lossy, ReplacesAnIncompleteTailToo) {
  EXPECT_EQ(decode_utf8_lossy("ok\xE4\xB8"), "ok" + R);
  EXPECT_EQ(decode_utf8_lossy("\xE6\x8E\xA5\xE5\x8F\xA3"), "\xE6\x8E\xA5\xE5\x8F\xA3");
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_unicode("  data: x \r"), "data: x");
  EXPECT_EQ(trim_unicode("\xE3\x80\x80wide\xE3\x80\x80"), "wide");  // ideographic space
  EXPECT_EQ(trim_unicode("\xC2\xA0nbsp\xC2\xA0"), "nbsp");
  EXPECT_EQ(trim_unicode("\t\n\v\f\r"), "");
  EXPECT_EQ(trim_unicode("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
}

TEST(LowerUnicode, LowersAsciiAndBeyond) {
  EXPECT_EQ(lower_unicode("DeepSeek-Reasoner"), "deepseek-reasoner");
  // Ä (C3 84) becomes ä (C3 A4), so lower-casing works on characters and not on single bytes.
  EXPECT_EQ(lower_unicode("QWEN-\xC3\x84"), "qwen-\xC3\xA4");
}
