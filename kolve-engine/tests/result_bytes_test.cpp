// The written result of the tree analysis is fixed byte for byte on the
// reference trees, in the file's event order and in depth-first order: the
// length and FNV-1a hash of the text the driver prints (without its final
// newline). Any change to the sets, their order, a probability bit or the
// way a number or id is written shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kolve/analyze.hpp"
#include "mef_reader.hpp"

namespace kolve {
namespace {

struct WrittenForm {
  const char* name;
  std::size_t file_bytes;
  std::uint64_t file_hash;
  std::size_t dfs_bytes;
  std::uint64_t dfs_hash;
};

const WrittenForm kForms[] = {
    {"baobab2", 331341u, 0xd0eef2530f18ec47u, 331346u, 0x5bf8983f621be83eu},
    {"chinese", 30267u, 0xd25dede0313a675du, 30275u, 0x3fddc08ee6f47233u},
    {"das9201", 9872422u, 0x75f963b81cd392d5u, 9872326u, 0xe71eed648078cc9au},
    {"das9202", 2137597u, 0x3c3205688a5931aau, 2137594u, 0xe56e75b42d56c2f9u},
    {"das9203", 866829u, 0xb3429d3b22355f87u, 866824u, 0x7cabc353aaa8dcf0u},
    {"das9205", 1063101u, 0x6f693dc9c7eded0du, 1063111u, 0x1661568ce93f5b62u},
    {"das9206", 1337439u, 0x359755630fb7ecb1u, 1337435u, 0x311000f3542fabc1u},
    {"das9208", 1015045u, 0x9dac060cbd35ec60u, 1015048u, 0xc7258d949c0b040fu},
    {"edf9205", 2010525u, 0xea54dca936983c98u, 2010670u, 0xf1d642fb344e606du},
    {"edfpa15r", 10346825u, 0xe607cd81f5cd7a7eu, 10346723u, 0x7738a5c8d01e2336u},
    {"ftr10", 2277545u, 0xf2a9805e93d9542cu, 2277561u, 0xb4f4556eef0b1374u},
    {"isp9603", 1449386u, 0x3bf113b881c8ffcfu, 1449372u, 0xda05e83b0cdf9738u},
    {"isp9605", 436779u, 0x548de89731ee7fd4u, 436794u, 0x1f813d2b02335137u},
    {"isp9606", 7684102u, 0x48a4d552b71b3519u, 7684103u, 0x50a351c212e410e3u},
};

std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  return h;
}

class WrittenResult : public ::testing::TestWithParam<WrittenForm> {};

TEST_P(WrittenResult, KeepsItsBytesInBothEventOrders) {
  const WrittenForm form = GetParam();
  const std::string path = std::string(KOLVE_FIXTURES_DIR) + "/aralia/" + form.name + ".xml";
  for (auto order : {testing::EventOrder::File, testing::EventOrder::DepthFirst}) {
    const bool file = order == testing::EventOrder::File;
    SCOPED_TRACE(file ? "file order" : "depth-first order");
    const auto result = analyze_tree_engine(testing::read_mef_file(path, order));
    ASSERT_TRUE(result.has_value());
    const std::string text = write_tree_analysis(result.value());
    EXPECT_EQ(text.size(), file ? form.file_bytes : form.dfs_bytes);
    EXPECT_EQ(fnv1a(text), file ? form.file_hash : form.dfs_hash);
    std::string streamed;
    std::size_t pieces = 0;
    write_tree_analysis(result.value(), [&](std::string_view piece) {
      streamed.append(piece);
      ++pieces;
    });
    EXPECT_TRUE(streamed == text) << "the streamed text differs from the whole one";
    EXPECT_GE(pieces, text.size() >> 20);  // large results come in several pieces
  }
}

INSTANTIATE_TEST_SUITE_P(ReferenceTrees, WrittenResult, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolve
