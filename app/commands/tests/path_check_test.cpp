/*
 * Runs has_parent_component over a table of paths and expects true just when a whole component is
 * exactly two dots, whether first, in the middle or last. Each row runs as its own test.
 */
#include <gtest/gtest.h>

#include "commands/path_check.hpp"

namespace kolve::commands {
namespace {

struct PathCase {
  const char* path;
  bool parent;
};

class ParentComponent : public ::testing::TestWithParam<PathCase> {};

TEST_P(ParentComponent, FindsExactlyTwoDots) {
  // The path is streamed so that a failure names its row.
  EXPECT_EQ(has_parent_component(GetParam().path), GetParam().parent) << GetParam().path;
}

// Either slash separates, even mixed: `a/..\b` splits into `a`, `..` and `b`, so it is true, while
// `a/b../c` holds only `b..` and is false. In `\\?\C:\a\../b` the last component is `../b`, hence
// false.
INSTANTIATE_TEST_SUITE_P(Paths, ParentComponent,
                         ::testing::Values(PathCase{"C:/data/../x.kol", true}, PathCase{"../x.kol", true},
                                           PathCase{"a/../b", true}, PathCase{"C:\\data\\..\\x.kol", true},
                                           PathCase{"..\\x.kol", true}, PathCase{"a\\..\\b", true},
                                           PathCase{"..", true}, PathCase{"/a/b/..", true}, PathCase{"a/..\\b", true},
                                           PathCase{"C:/data/x..kol", false}, PathCase{"C:/my...files/x.kol", false},
                                           PathCase{"a/.../b", false}, PathCase{"a/b../c", false},
                                           PathCase{"a/..b/c", false}, PathCase{"./x.kol", false},
                                           PathCase{"/tmp/x.kol", false}, PathCase{"", false}, PathCase{"a//b", false},
                                           // After the verbatim prefix only "\" separates.
                                           PathCase{"\\\\?\\C:\\a\\..\\b", true}, PathCase{"\\\\?\\C:\\a/../b", false},
                                           PathCase{"\\\\?\\C:\\a\\../b", false}));

}  // namespace
}  // namespace kolve::commands
