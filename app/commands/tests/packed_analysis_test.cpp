// The packed reply of analyze_tree read back by a reader of its own (split
// texts, the strict base64 decoder) must give the engine's own JSON text,
// member for member and in the same order, for every kind of answer.
#include "argument_error.hpp"
#include "commands/packed_analysis.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <kolve/analyze.hpp>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "commands/analysis_commands.hpp"
#include "commands/base64_strict.hpp"
#include "commands/testing/aralia_tree.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// Keeps empty parts, so n separators always give n + 1 parts and an empty text gives one empty
// part. unpack_sets relies on this: an empty run between two blanks is a set without members.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t to = text.find(at, from);
    parts.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
    if (to == std::string::npos) return parts;
    from = to + 1;
  }
}

// Rows of bits, read bit by bit: word w's most significant bit is position 64 w.
ordered unpack_rows(const ordered& packed) {
  // Each set takes words * 8 bytes and the rows follow one another without separators, so count
  // and words alone say where a row begins.
  const auto count = packed.at("count").get<std::size_t>();
  const auto words = packed.at("words").get<std::size_t>();
  const ordered& ids = packed.at("ids");
  auto bytes = decode_base64_strict(packed.at("rows").get<std::string>());
  EXPECT_TRUE(std::holds_alternative<std::string>(bytes));
  const std::string& b = std::get<std::string>(bytes);
  EXPECT_EQ(b.size(), count * words * 8);
  ordered sets = ordered::array();
  for (std::size_t k = 0; k < count; ++k) {
    ordered set = ordered::array();
    for (std::size_t p = 0; p < words * 64; ++p) {
      // Bytes run from the most significant of each word, so position p is in byte p / 8 of its
      // row under mask 0x80 >> (p % 8). Position 10, for example, is byte 1, mask 0x20.
      const auto byte = static_cast<unsigned char>(b.at(k * words * 8 + p / 8));
      // Rows are padded to whole words. With 122 ids a row has 128 bits, and a bit set among the
      // last six would make at() throw, so stray padding fails the test.
      if (byte & (0x80 >> (p % 8))) set.push_back(ids.at(p));
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

ordered unpack_sets(const ordered& packed) {
  if (packed.at("kind") == "packed_rows") return unpack_rows(packed);
  EXPECT_EQ(packed.at("kind"), "packed_sets");
  const auto count = packed.at("count").get<std::size_t>();
  const ordered& ids = packed.at("ids");
  const std::string text = packed.at("sets").get<std::string>();
  ordered sets = ordered::array();
  // No sets and one empty set both have the text "", and only count tells them apart. Without this
  // branch split would return one empty run and an empty list would be read as one empty set.
  if (count == 0) {
    EXPECT_EQ(text, "");
    return sets;
  }
  const auto runs = split(text, ' ');
  EXPECT_EQ(runs.size(), count);
  for (const std::string& run : runs) {
    ordered set = ordered::array();
    if (!run.empty()) {
      // Positions index the ids, so the order within a run is the order of the members in the
      // rebuilt set. A position past the end throws.
      for (const std::string& position : split(run, ',')) set.push_back(ids.at(std::stoul(position)));
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

ordered unpack_numbers(const ordered& packed) {
  EXPECT_EQ(packed.at("kind"), "packed_numbers");
  auto bytes = decode_base64_strict(packed.at("float64le").get<std::string>());
  if (!std::holds_alternative<std::string>(bytes)) throw std::runtime_error("not base64");
  const std::string& b = std::get<std::string>(bytes);
  EXPECT_EQ(b.size(), packed.at("count").get<std::size_t>() * 8);
  ordered numbers = ordered::array();
  for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
    // Puts the double together from its lowest byte up, whatever the byte order of the machine.
    // 1.0 is six zero bytes, then F0 and 3F, which land at bits 48 and 56 to give
    // 0x3FF0000000000000.
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 8; ++k) bits |= std::uint64_t{static_cast<unsigned char>(b[i + k])} << (8 * k);
    const double x = std::bit_cast<double>(bits);
    // JSON has no infinity or NaN and its writer puts null for them, so the rebuilt list must do
    // the same to match the engine's text.
    numbers.push_back(std::isfinite(x) ? ordered(x) : ordered(nullptr));
  }
  return numbers;
}

// Works on a copy and assigns to members that already exist, which keeps their places in the
// ordered object. The dumped text can then be compared with the engine's, order included.
ordered unpack(ordered reply) {
  reply["min_cut_sets"] = unpack_sets(reply["min_cut_sets"]);
  reply["min_path_sets"] = unpack_sets(reply["min_path_sets"]);
  // Quantitative is null when the tree has no full set of probabilities; there is nothing packed
  // inside it then.
  if (!reply["quantitative"].is_null()) {
    reply["quantitative"]["cut_set_probability"] = unpack_numbers(reply["quantitative"]["cut_set_probability"]);
  }
  return reply;
}

// Throws where the tree cannot be read or analysed, so a broken fixture fails the test at once
// instead of comparing two empty answers.
kolve::TreeAnalysis analysed(const json& tree_json) {
  auto read = kolve::read_tree(tree_json);
  if (!std::holds_alternative<kolve::Tree>(read)) throw std::runtime_error("tree not readable");
  auto outcome = kolve::analyze_tree_engine(std::get<kolve::Tree>(read));
  if (!outcome.has_value()) throw std::runtime_error("tree not analysed");
  return outcome.value();
}

// The first gate becomes the top, so the list must not be empty and its order matters.
json small_tree(json gates, json events, json houses = json::array()) {
  return json{{"top", gates[0]["id"]}, {"gates", gates},       {"events", events},       {"houses", houses},
              {"task_time", nullptr},  {"mc_trials", nullptr}, {"solve_method", nullptr}};
}

json gate(const std::string& id, const std::string& type, json inputs) {
  return json{{"id", id}, {"gate", {{"type", type}}}, {"inputs", inputs}};
}

// A null prob makes an event without a probability, which leaves the whole analysis without its
// quantitative part.
json event(const std::string& id, json prob) { return json{{"id", id}, {"prob", prob}, {"dormancy", nullptr}}; }

TEST(PackedAnalysis, Base64MatchesTheStandardAndTheStrictDecoder) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()), coded) << plain;
  }
  // The fixed seed gives the same bytes in every run. Sizes 0 to 39 meet each remainder by three,
  // and so no padding, one and two padding signs.
  std::mt19937 random(7);
  for (std::size_t size = 0; size < 40; ++size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    auto back = decode_base64_strict(base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), size));
    ASSERT_TRUE(std::holds_alternative<std::string>(back)) << size;
    EXPECT_EQ(std::get<std::string>(back), bytes) << size;
  }
}

TEST(PackedAnalysis, ReadBackItIsTheEnginesJson) {
  // The ids hold the very separators of the packed text, comma and blank, along with quotes, a
  // backslash, a tab and characters beyond ASCII. 5e-324 is the smallest positive double, so the
  // probabilities also test the extreme end of the number format.
  const json odd_ids = small_tree(
      json::array({gate("T", "or", {"G", "a\"b", "c\\d"}), gate("G", "and", {"泵 1", "x,y", "e f", "😀", "tab\there"})}),
      json::array({event("a\"b", 0.1), event("c\\d", 0.2), event("泵 1", 0.3), event("x,y", 1e-300), event("e f", 0.5),
                   event("😀", 5e-324), event("tab\there", 1.0)}));
  // With H true the top happens without any event, which gives one cut set with no members;
  // house_off below gives none at all. These are the two answers whose packed texts look alike.
  const json house_on = small_tree(json::array({gate("T", "or", {"H", "X"})}), json::array({event("X", 0.1)}),
                                   json::array({json{{"id", "H"}, {"state", true}}}));
  const json house_off = small_tree(json::array({gate("T", "and", {"H", "X"})}), json::array({event("X", 0.1)}),
                                    json::array({json{{"id", "H"}, {"state", false}}}));
  const json no_probability =
      small_tree(json::array({gate("T", "or", {"X", "Y"})}), json::array({event("X", 0.1), event("Y", nullptr)}));
  const std::pair<std::string, json> cases[] = {
      {"odd ids", odd_ids},
      {"a house switches the top on: one empty cut set", house_on},
      {"a house switches the top off: no cut set", house_off},
      {"an event without a probability: no quantitative part", no_probability},
      {"aralia chinese", *testing::read_aralia_tree(testing::aralia_fixture(KOLVE_FIXTURES_DIR, "chinese"))},
  };
  for (const auto& [name, tree] : cases) {
    SCOPED_TRACE(name);
    const kolve::TreeAnalysis a = analysed(tree);
    const std::string engine = kolve::write_tree_analysis(a);
    const std::string text = write_packed_tree_analysis(a);
    const ordered packed = ordered::parse(text);
    // Compared as text, not as parsed values, so a change in member order or in the form of a
    // number also fails.
    EXPECT_EQ(unpack(packed).dump(-1, ' ', false, ordered::error_handler_t::replace), engine);
    // written in place, the text is still the one the JSON writer makes of the same document
    EXPECT_EQ(packed.dump(-1, ' ', false, ordered::error_handler_t::replace), text);
  }
  // Makes sure the two house trees really produce the one empty set and the empty list that their
  // cases are named for.
  EXPECT_EQ(analysed(house_on).min_cut_sets.size(), 1u);
  EXPECT_EQ(analysed(house_off).min_cut_sets.size(), 0u);
}

TEST(PackedAnalysis, DenseSetsGoAsRowsWhereThatIsShorterAndReadBackAlike) {
  // das9201: path sets of some 83 of 122 events go as rows, its cut sets of three or four as positions;
  // chinese: both lists as positions
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"das9201", {"packed_sets", "packed_rows"}},
      {"chinese", {"packed_rows", "packed_rows"}},
  };
  // Why das9201 splits: 122 ids need two words, 16 bytes or about 21 base64 characters a row. Four
  // positions take at most 16 characters with their separators, while 83 positions take well over
  // 200. For chinese, rows are expected for both lists.
  for (const auto& [name, kinds] : cases) {
    SCOPED_TRACE(name);
    const kolve::TreeAnalysis a =
        analysed(*testing::read_aralia_tree(testing::aralia_fixture(KOLVE_FIXTURES_DIR, name)));
    const std::string text = write_packed_tree_analysis(a);
    const ordered packed = ordered::parse(text);
    EXPECT_EQ(packed["min_cut_sets"]["kind"], kinds.first);
    EXPECT_EQ(packed["min_path_sets"]["kind"], kinds.second);
    EXPECT_EQ(unpack(packed).dump(-1, ' ', false, ordered::error_handler_t::replace), kolve::write_tree_analysis(a));
    if (name == "das9201") {
      EXPECT_LT(text.size(), 1'000'000u);
    }
  }
}

TEST(PackedAnalysis, TheCommandPacksOnlyWhenAsked) {
  const json tree =
      small_tree(json::array({gate("T", "or", {"X", "Y"})}), json::array({event("X", 0.1), event("Y", 0.2)}));
  const std::string engine = kolve::write_tree_analysis(analysed(tree));
  // A missing, false or null packedSets all mean the plain reply, which must equal the engine's
  // text byte for byte.
  for (const json& args : {json{{"tree", tree}}, json{{"tree", tree}, {"packedSets", false}},
                           json{{"tree", tree}, {"packedSets", nullptr}}}) {
    CommandResult r = analyze_tree_command(args);
    ASSERT_TRUE(r.ok()) << reply_text(r);
    EXPECT_EQ(reply_text(r), engine) << args.dump();
  }
  CommandResult packed = analyze_tree_command(json{{"tree", tree}, {"packedSets", true}});
  ASSERT_TRUE(packed.ok());
  // Positions win for so small a tree: the sets {X} and {Y} are the three characters "0 1",
  // against 24 in base64 for two rows of one word.
  EXPECT_EQ(ordered::parse(reply_text(packed))["min_cut_sets"]["kind"], "packed_sets");
  // A value of the wrong type is refused with the argument's name, not taken as true or ignored.
  CommandResult wrong = analyze_tree_command(json{{"tree", tree}, {"packedSets", "yes"}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_TRUE(argument_error(wrong).starts_with("invalid args `packedSets` for command `analyze_tree`: "))
      << reply_text(wrong);
}

}  // namespace
}  // namespace kolve::commands
