/*
 * Checks how the analysis commands decode their JSON arguments, without running an analysis.
 * Refusals are read through argument_error, which also checks the error code, so these tests pin
 * both the code and the wording. The single decoders for the tree and the number of points are
 * tried first, then decode_analysis_call, which combines them with the optional docId. Expected
 * texts name the argument and the command, so renaming either means changing them here too.
 */
#include <gtest/gtest.h>

#include "argument_error.hpp"
#include "commands/analysis_arguments.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;

// The smallest useful tree: one and gate over two events. The optional fields are present as null,
// which lets the array form below pick up each of them by name.
json small_tree_object() {
  return json::parse(R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":["A","B"]}],
    "events":[{"id":"A","prob":0.1,"rate":null,"dormancy":null},{"id":"B","prob":0.2,"rate":null,"dormancy":null}],
    "houses":[],"task_time":null,"mc_trials":null,"solve_method":null})");
}

// The array form has no keys, so the position alone gives each value its meaning. This order has
// to match the one the reader expects.
json small_tree_array() {
  const json o = small_tree_object();
  return json::array(
      {o["top"], o["gates"], o["events"], o["houses"], o["task_time"], o["mc_trials"], o["solve_method"]});
}

TEST(AnalysisArguments, TreeInObjectAndArrayFormIsTheSameTree) {
  auto from_object = decode_tree(json{{"tree", small_tree_object()}}, "analyze_tree");
  auto from_array = decode_tree(json{{"tree", small_tree_array()}}, "analyze_tree");
  ASSERT_TRUE(from_object.ok()) << from_object.error().message;
  ASSERT_TRUE(from_array.ok()) << from_array.error().message;
  // Comparing whole trees catches a field that lands in the wrong position; the event count then
  // shows that the two are not equal merely by both being empty.
  EXPECT_EQ(from_object.value(), from_array.value());
  EXPECT_EQ(from_object.value().events.size(), 2u);
}

// Pairs a complete arguments value with the start of the refusal it must cause.
struct TreeArgCase {
  json args;
  const char* text_start;  // the whole text must begin with this
};

class TreeArgumentErrors : public ::testing::TestWithParam<TreeArgCase> {};

TEST_P(TreeArgumentErrors, NameKeyAndCommand) {
  // The command name passed here has to come back in the message, so it is the one that the
  // expected texts contain.
  auto d = decode_tree(GetParam().args, "analyze_process");
  ASSERT_FALSE(d.ok());
  EXPECT_TRUE(argument_error(d).starts_with(GetParam().text_start)) << d.error().message;
}

// The cases run from a missing key through wrong JSON types to shapes that only the reader can
// reject. For those last ones the expected text stops after the common prefix. The final case
// passes an array as the arguments themselves, which counts as a missing key.
INSTANTIATE_TEST_SUITE_P(
    Values, TreeArgumentErrors,
    ::testing::Values(
        TreeArgCase{json::object(),
                    "invalid args `tree` for command `analyze_process`: command analyze_process missing required key "
                    "tree"},
        TreeArgCase{json{{"tree", nullptr}}, "invalid args `tree` for command `analyze_process`: invalid type: null"},
        TreeArgCase{json{{"tree", "T"}}, "invalid args `tree` for command `analyze_process`: invalid type: string"},
        TreeArgCase{json{{"tree", 3}}, "invalid args `tree` for command `analyze_process`: invalid type: integer"},
        // Rejections of the engine's reader carry its message.
        TreeArgCase{json{{"tree", json::object()}}, "invalid args `tree` for command `analyze_process`: "},
        TreeArgCase{json{{"tree", json::array({"T"})}}, "invalid args `tree` for command `analyze_process`: "},
        TreeArgCase{json::array(),
                    "invalid args `tree` for command `analyze_process`: command analyze_process "
                    "missing required key tree"}));

TEST(AnalysisArguments, ReaderMessageIsTheCause) {
  json tree = small_tree_object();
  // An unknown gate type gets past the check for object or array and is refused by the reader
  // itself.
  tree["gates"][0]["gate"]["type"] = "nand";
  auto d = decode_tree(json{{"tree", tree}}, "analyze_tree");
  ASSERT_FALSE(d.ok());
  const std::string prefix = "invalid args `tree` for command `analyze_tree`: ";
  ASSERT_TRUE(argument_error(d).starts_with(prefix));
  auto direct = kolve::read_tree(tree);
  ASSERT_TRUE(std::holds_alternative<std::string>(direct));
  // What follows the prefix must equal the reader's own message, so its wording can change without
  // touching this test.
  EXPECT_EQ(argument_error(d).substr(prefix.size()), std::get<std::string>(direct));
}

// `expected` counts only when `ok` is true, and `cause` only when it is false.
struct CountCase {
  json value;
  bool ok;
  std::uint64_t expected;
  const char* cause;
};

class NumPoints : public ::testing::TestWithParam<CountCase> {};

// Unlike the tree cases, the full message is compared, including how the offending value is
// printed.
TEST_P(NumPoints, WholeNonNegativeNumbersOnly) {
  const auto& c = GetParam();
  auto d = decode_num_points(json{{"numPoints", c.value}}, "analyze_curve");
  if (c.ok) {
    ASSERT_TRUE(d.ok()) << d.error().message;
    EXPECT_EQ(d.value(), c.expected);
  } else {
    ASSERT_FALSE(d.ok()) << c.value.dump();
    EXPECT_EQ(argument_error(d), std::string("invalid args `numPoints` for command `analyze_curve`: ") + c.cause);
  }
}

// The JSON type decides before the value does: 60.0 is refused as floating point although it is
// whole, while -1 is an integer with a bad value. The limit is tested on both sides, 1000000 being
// accepted and 1000001 refused. 1e300 is echoed as `1e+300`, the form the number takes when it is
// printed.
INSTANTIATE_TEST_SUITE_P(
    Values, NumPoints,
    ::testing::Values(CountCase{json(0), true, 0, ""}, CountCase{json(60), true, 60, ""},
                      CountCase{json::parse("60.0"), false, 0, "invalid type: floating point `60.0`, expected u64"},
                      CountCase{json(kMaxCurvePoints), true, kMaxCurvePoints, ""},
                      CountCase{json::parse("2.5"), false, 0, "invalid type: floating point `2.5`, expected u64"},
                      CountCase{json(-1), false, 0, "invalid value: integer `-1`, expected u64"},
                      CountCase{json::parse("-0.5"), false, 0, "invalid type: floating point `-0.5`, expected u64"},
                      CountCase{json::parse("1e300"), false, 0, "invalid type: floating point `1e+300`, expected u64"},
                      CountCase{json("60"), false, 0, "invalid type: string \"60\", expected u64"},
                      CountCase{json(true), false, 0, "invalid type: boolean `true`, expected u64"},
                      CountCase{json(nullptr), false, 0, "invalid type: null, expected u64"},
                      CountCase{json::array({60}), false, 0, "invalid type: sequence, expected u64"},
                      CountCase{json(kMaxCurvePoints + 1), false, 0,
                                "invalid value: integer `1000001`, expected at most 1000000"}));

TEST(AnalysisArguments, CurveDecodesTreeFirstThenNumPoints) {
  // Both arguments are bad, so the one named in the refusal shows which is decoded first.
  auto bad_both = decode_analysis_call(AnalysisCommand::curve, json{{"tree", 1}, {"numPoints", -1}});
  ASSERT_FALSE(bad_both.ok());
  EXPECT_TRUE(argument_error(bad_both).starts_with("invalid args `tree`"));

  auto missing = decode_analysis_call(AnalysisCommand::curve, json{{"tree", small_tree_object()}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(argument_error(missing),
            "invalid args `numPoints` for command `analyze_curve`: command analyze_curve missing required key "
            "numPoints");

  // The key order is reversed and an unknown key is added; neither may matter, because arguments
  // are looked up by name.
  auto ok = decode_analysis_call(AnalysisCommand::curve,
                                 json{{"numPoints", 0}, {"tree", small_tree_array()}, {"extra", "ignored"}});
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().num_points, 0u);

  // analyze_tree takes no numPoints: a bad one beside it changes nothing.
  auto tree_only = decode_analysis_call(AnalysisCommand::tree, json{{"tree", small_tree_object()}, {"numPoints", -1}});
  EXPECT_TRUE(tree_only.ok());
}

// Runs the same docId cases through all three commands, since the argument is shared by them. An
// empty string is a present value and must not turn into a missing one.
TEST(AnalysisArguments, OptionalDocIdOfEachCommand) {
  const struct {
    json doc_id;  // null: left out
    bool ok;
    std::optional<std::string> decoded;
  } cases[] = {{json(), true, std::nullopt},
               {json("tab-3"), true, "tab-3"},
               {json(""), true, ""},
               {json(5), false, std::nullopt},
               {json::array({"tab"}), false, std::nullopt}};
  for (AnalysisCommand command : {AnalysisCommand::tree, AnalysisCommand::curve, AnalysisCommand::process}) {
    for (const auto& c : cases) {
      // numPoints is there for the curve, which would otherwise be refused before the docId could
      // be judged.
      json args{{"tree", small_tree_object()}, {"numPoints", 4}};
      if (!c.doc_id.is_null()) args["docId"] = c.doc_id;
      auto decoded = decode_analysis_call(command, args);
      ASSERT_EQ(decoded.ok(), c.ok) << c.doc_id.dump();
      if (c.ok) {
        EXPECT_EQ(decoded.value().doc_id, c.decoded);
      } else {
        // The prefix is built from the command's own name, so a decoder that reports a fixed name
        // fails for the other two.
        EXPECT_TRUE(argument_error(decoded).starts_with("invalid args `docId` for command `" +
                                                        std::string(analysis_command_name(command)) + "`: "))
            << dump_json(error_json(decoded.error()));
      }
    }
  }
}

}  // namespace
}  // namespace kolve::commands
