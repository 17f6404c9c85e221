/*
 * Checks the strict base64 decoder with a table of texts, each giving either bytes or a fault
 * whose message is compared in full. Where several faults could apply, the expected message also
 * fixes which is reported. A separate test covers bytes that the table's C strings cannot hold.
 */
#include <gtest/gtest.h>

#include "commands/base64_strict.hpp"

namespace kolve::commands {
namespace {

// `bytes` decides the branch, so exactly one of the two expectations is set in each row.
struct Base64Case {
  const char* text;
  const char* bytes;    // expected bytes, or nullptr for a fault
  const char* message;  // expected fault message
};

class StrictBase64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(StrictBase64, DecodesOrNamesTheFault) {
  const auto& c = GetParam();
  auto result = decode_base64_strict(c.text);
  if (c.bytes) {
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.text << ": " << std::get<Base64Fault>(result).message;
    EXPECT_EQ(std::get<std::string>(result), c.bytes);
  } else {
    ASSERT_TRUE(std::holds_alternative<Base64Fault>(result)) << c.text;
    EXPECT_EQ(std::get<Base64Fault>(result).message, c.message) << c.text;
  }
}

// Leftover bits in the last symbol must be zero. In "QR==" the R is 17, binary 010001, and its low
// four bits belong to no byte, so it is refused, while Q, 010000, passes. A single symbol carries
// six bits, too few for a byte, so "Q" and "Q===" are length faults and not padding faults.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrictBase64,
    ::testing::Values(Base64Case{"", "", nullptr}, Base64Case{"QQ==", "A", nullptr}, Base64Case{"QUI=", "AB", nullptr},
                      Base64Case{"QUJD", "ABC", nullptr}, Base64Case{"QUJDRA==", "ABCD", nullptr},
                      Base64Case{"+/+/", "\xfb\xff\xbf", nullptr}, Base64Case{"QQ", nullptr, "Invalid padding"},
                      Base64Case{"QQ=", nullptr, "Invalid padding"}, Base64Case{"QQ===", nullptr, "Invalid padding"},
                      Base64Case{"QUJD=", nullptr, "Invalid padding"}, Base64Case{"====", nullptr, "Invalid padding"},
                      Base64Case{"QUI", nullptr, "Invalid padding"}, Base64Case{"Q", nullptr, "Invalid input length."},
                      Base64Case{"QUJDR", nullptr, "Invalid input length."},
                      Base64Case{"Q===", nullptr, "Invalid input length."},
                      Base64Case{"QR==", nullptr, "Invalid last symbol 82, offset 1."},
                      Base64Case{"QUJ=", nullptr, "Invalid last symbol 74, offset 2."},
                      Base64Case{"QQ==\n", nullptr, "Invalid symbol 10, offset 4."},
                      Base64Case{"QU\nJD", nullptr, "Invalid symbol 10, offset 2."},
                      Base64Case{"QU JD", nullptr, "Invalid symbol 32, offset 2."},
                      Base64Case{"QUJ-", nullptr, "Invalid symbol 45, offset 3."},
                      Base64Case{"QUJ_", nullptr, "Invalid symbol 95, offset 3."},
                      Base64Case{"QQ==QQ==", nullptr, "Invalid symbol 61, offset 2."}));

TEST(StrictBase64, CarriesArbitraryBytes) {
  auto result = decode_base64_strict("AP8AgA==");
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  // The length is given explicitly because the literal starts with a zero byte and would otherwise
  // end there.
  EXPECT_EQ(std::get<std::string>(result), std::string("\x00\xff\x00\x80", 4));
}

}  // namespace
}  // namespace kolve::commands
