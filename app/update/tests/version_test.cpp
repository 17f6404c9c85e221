#include <gtest/gtest.h>

#include "kolve/update/text.hpp"
#include "kolve/update/version.hpp"

namespace kolve::update {
namespace {

struct NewerCase {
  const char* latest;
  const char* current;
  bool newer;
};

TEST(Version, RanksOfferedVersionsAgainstTheRunningOne) {
  const NewerCase cases[] = {
      {"2.0.0", "1.9.0", true},
      {"1.9.0", "1.9.0", false},
      {"1.8.9", "1.9.0", false},
      {"1.10.0", "1.9.0", true},  // numeric, not textual
      {"1.9.1", "1.9.0", true},
      {" v2.0.0 ", "1.9.0", true},
      {"\u3000vv2.0.0\u00a0", "1.9.0", true},  // Unicode blanks, every leading v
      {"V2.0.0", "1.9.0", false},              // an upper-case V stays and spoils it
      {"2.0", "1.9.0", false},
      {"01.9.0", "1.0.0", false},
      {"1.9.0-beta.1", "1.9.0", false},
      {"1.9.0", "1.9.0-beta.1", true},
      {"1.9.0-beta.2", "1.9.0-beta.1", true},
      {"1.9.0-beta.11", "1.9.0-beta.2", true},  // numeric identifiers by value
      {"1.9.0-beta", "1.9.0-9", true},          // alphanumeric above numeric
      {"1.9.0-beta.1", "1.9.0-beta", true},     // longer list above its prefix
      {"1.9.0-01", "1.9.0-0", false},           // leading zero in a numeric pre-release: invalid
      {"1.9.0+2", "1.9.0", true},               // build metadata breaks the tie
      {"1.9.0+10", "1.9.0+9", true},
      {"1.9.0+002", "1.9.0+2", true},  // more leading zeros rank higher
      {"1.9.0+2", "1.9.0+002", false},
      {"1.9.0+a", "1.9.0+99", true},  // all-digit below any other
      {"1.9.0+b", "1.9.0+a", true},
      {"1.9.0+a.1", "1.9.0+a", true},
      {"1.9.0+", "1.9.0", false},  // empty build: invalid
      {"1.9.0-", "1.9.0-a", false},
      {"1.9.0-a..b", "1.9.0-a", false},
      {"1.9.0-a_b", "1.0.0", false},
      {"18446744073709551616.0.0", "1.9.0", false},  // beyond 64 bits
      {"18446744073709551615.0.0", "1.9.0", true},
      {"", "1.9.0", false},
      {"2.0.0", "garbage", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}

TEST(Version, ParsesTheParts) {
  auto v = parse_semantic_version("1.2.3-rc.1+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, "1");
  EXPECT_EQ(v->minor, "2");
  EXPECT_EQ(v->patch, "3");
  EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "7"}));
  EXPECT_FALSE(parse_semantic_version("1.2.3.4"));
  EXPECT_FALSE(parse_semantic_version(" 1.2.3"));
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_space(" \t\n a b \r"), "a b");
  EXPECT_EQ(trim_unicode_space("\u2003\u3000x\u205f"), "x");
  EXPECT_EQ(trim_unicode_space("\u200bx"), "\u200bx");  // zero width space is not White_Space
  EXPECT_EQ(trim_unicode_space("\xff x \xff"), "\xff x \xff");
  EXPECT_EQ(trim_unicode_space("   "), "");
}

}  // namespace
}  // namespace kolve::update
