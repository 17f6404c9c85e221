/*
 * Pins the JSON text that the result writers give, in two ways: against literals written out by
 * hand for small results, and against the dump of tree_analysis_json for results too large or
 * awkward to type. Most tests fill a TreeAnalysis field by field and compare whole strings, so key
 * order, spacing and number format all count. The later tests also join the streamed pieces and
 * require the same text as the one-string form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "kolve/bdd.hpp"
#include "kolve/mcs.hpp"
#include "kolve/results.hpp"

namespace kolve {
namespace {

TEST(ResultsJson, EmptyAnalysisCarriesEveryKey) {
  // A default result still writes its unset optionals as null and its empty lists as []; no key is
  // left out.
  EXPECT_EQ(write_tree_analysis(TreeAnalysis{}),
            R"({"min_cut_sets":[],"min_path_sets":[],"structural_importance":[],"quantitative":null,)"
            R"("missing_prob_events":[],"node_probabilities":[],"min_cut_sequences":[],)"
            R"("cut_sequences_approximate":false,"cut_sequences_limit":null})");
}

TEST(ResultsJson, FullAnalysisInDeclarationOrder) {
  TreeAnalysis a;
  a.min_cut_sets = {{"a"}, {"b", "c"}};
  // One path set with no events, written [[]]; a family with no sets at all would be [].
  a.min_path_sets = {{}};
  a.structural_importance = {{"a", 0.75}};
  Quantitative q;
  q.top_probability = 0.1;
  // JSON has no NaN or infinity, so the NaN here and the infinite RAW value below must both come
  // out as null, and the list keeps its length.
  q.cut_set_probability = {0.1, std::numeric_limits<double>::quiet_NaN()};
  q.birnbaum = {{"a", 1.0}};
  q.raw = {{"a", std::numeric_limits<double>::infinity()}};
  q.mttf = Mttf::finite(2.5);
  q.monte_carlo_reason = MonteCarloReason::StiffChain;
  a.quantitative = q;
  a.missing_prob_events = {"x"};
  a.node_probabilities = {{"a", 0.1}};
  a.min_cut_sequences = {{{"a", "b"}, true, std::nullopt}, {{"c"}, false, 0.25}};
  a.cut_sequences_limit = CutSequenceLimit::SetTooLarge;
  EXPECT_EQ(write_tree_analysis(a),
            R"({"min_cut_sets":[["a"],["b","c"]],"min_path_sets":[[]],)"
            R"("structural_importance":[{"event":"a","value":0.75}],)"
            R"("quantitative":{"top_probability":0.1,"top_probability_std_error":null,)"
            R"("cut_set_probability":[0.1,null],"birnbaum":[{"event":"a","value":1.0}],"fussell_vesely":[],)"
            R"("raw":[{"event":"a","value":null}],"rrw":[],"mttf":{"kind":"finite","value":2.5},)"
            R"("monte_carlo_reason":"stiff_chain"},)"
            R"("missing_prob_events":["x"],"node_probabilities":[{"node_id":"a","prob":0.1}],)"
            R"("min_cut_sequences":[{"events":["a","b"],"ordered":true,"probability":null},)"
            R"({"events":["c"],"ordered":false,"probability":0.25}],"cut_sequences_approximate":false,)"
            R"("cut_sequences_limit":"set_too_large"})");
  // The JSON value and the written text agree.
  EXPECT_EQ(nlohmann::json::parse(write_tree_analysis(a)), nlohmann::json::parse(tree_analysis_json(a).dump()));
}

TEST(ResultsJson, MttfAndCurvePoints) {
  EXPECT_EQ(write_mttf(Mttf::infinite()), R"({"kind":"infinite"})");
  EXPECT_EQ(write_mttf(Mttf::not_applicable()), R"({"kind":"not_applicable"})");
  // A finite MTTF whose value is NaN keeps its kind and loses only the number.
  EXPECT_EQ(write_mttf(Mttf::finite(std::nan(""))), R"({"kind":"finite","value":null})");
  EXPECT_EQ(write_curve_points(
                {{0.0, 0.0, std::nullopt}, {1.5, 0.3, std::numeric_limits<double>::infinity()}, {2.0, 1e-300, 0.125}}),
            R"([{"t":0.0,"unreliability":0.0,"density":null},{"t":1.5,"unreliability":0.3,"density":null},)"
            R"({"t":2.0,"unreliability":1e-300,"density":0.125}])");
}

}  // namespace
}  // namespace kolve

namespace kolve {
namespace {

// The streaming writer gives exactly the text of the JSON value.
TEST(ResultsJson, WriterMatchesTheJsonValue) {
  TreeAnalysis a;
  // Ids with a quote, two backslashes, a control character, multi-byte UTF-8 and a byte that is
  // never valid in UTF-8.
  a.min_cut_sets = {{"a\"q", "b\\\\"}, {"\x01", "中文"}, {"bad\xff"}};
  a.min_path_sets = {{}};
  // A subnormal number and a negative zero, whose sign must survive as -0.0.
  a.structural_importance = {{"a", 1e-320}, {"b", -0.0}};
  Quantitative q;
  q.top_probability = 0.30000000000000004;
  q.top_probability_std_error = 1e-3;
  q.cut_set_probability = {std::numeric_limits<double>::infinity(), 1.0, 123456789.0};
  q.mttf = Mttf::infinite();
  a.quantitative = q;
  a.node_probabilities = {{"n", 0.5}};
  a.min_cut_sequences = {{{"x"}, true, 0.5}};
  // Compact, with non-ASCII text left as it is. The replace handler puts U+FFFD for the invalid
  // byte; the default strict one would throw on it.
  const std::string expected =
      tree_analysis_json(a).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  EXPECT_EQ(write_tree_analysis(a), expected);
}

// Long sets over many events (written a row byte at a time), ids that need
// escaping or are longer than a slot, and numbers that repeat (0 and -0 are
// different texts) give exactly the text of the JSON value too.
TEST(ResultsJson, WriterMatchesTheJsonValueOnLargeFamilies) {
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) {
    std::string name = "e" + std::to_string(i);
    if (i % 7 == 1) name += "\"q\\";
    if (i % 7 == 2) name = "事件" + name;
    if (i % 7 == 3) name += "-a-rather-long-event-name";
    names.push_back(name);
  }
  // At least 69 of the 70: 70 sets of 69 events each.
  BddManager m;
  // The Or, over each skipped variable, of the And of the other 69. None of these products
  // contains another, so all 70 stay minimal.
  NodeId all_but_one = kFalse;
  for (std::uint32_t skip = 0; skip < names.size(); ++skip) {
    NodeId product = kTrue;
    for (std::uint32_t v = 0; v < names.size(); ++v)
      if (v != skip) product = m.apply(BddOp::And, product, m.mk(v, kFalse, kTrue));
    all_but_one = m.apply(BddOp::Or, all_but_one, product);
  }
  TreeAnalysis a;
  a.min_cut_sets = cut_sets_as_names(m, minimal_solutions(m, all_but_one), names);
  ASSERT_EQ(a.min_cut_sets.size(), 70u);
  // 70 sets of 69 make 4830 events, above the bound of 4480, so the sets average more than 64
  // events.
  ASSERT_GT(a.min_cut_sets.total_events(), 64u * 70u);
  a.min_path_sets = {{names[3], names[9]}, {names[1]}};
  // Cycles through 0.0, -0.0 and a multiple of 0.1: i = 2 gives 0.2, i = 5 gives 0.0 again and i =
  // 8 gives 0.30000000000000004.
  for (std::size_t i = 0; i < 600; ++i)
    a.node_probabilities.push_back({names[i % names.size()], i % 3 == 0 ? 0.0 : i % 3 == 1 ? -0.0 : 0.1 * (i % 5)});
  const std::string expected =
      tree_analysis_json(a).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  EXPECT_EQ(write_tree_analysis(a), expected);
  std::string streamed;
  write_tree_analysis(a, [&](std::string_view piece) { streamed.append(piece); });
  EXPECT_EQ(streamed, expected);
}

// Streamed in pieces: sets larger than a piece, and many sets that end just
// around a piece's end, give the same text as the whole string.
TEST(ResultsJson, StreamedTextEqualsTheWholeText) {
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) names.push_back("event-" + std::to_string(i));
  std::vector<std::vector<std::string>> long_sets = {names, {names[5]}, names};
  std::vector<std::vector<std::string>> short_sets;
  // The two names are the same when i is a multiple of 10000, and from i = 20000 on the sets
  // repeat the first 10000.
  for (int i = 0; i < 30000; ++i) short_sets.push_back({names[i % 20000], names[(i * 7) % 20000]});
  TreeAnalysis a;
  a.min_cut_sets = short_sets;
  a.min_path_sets = long_sets;
  for (int i = 0; i < 5000; ++i) a.structural_importance.push_back({names[i], 1.0 / (i + 1)});
  const std::string whole = write_tree_analysis(a);
  std::string streamed;
  std::size_t pieces = 0;
  write_tree_analysis(a, [&](std::string_view piece) {
    streamed.append(piece);
    ++pieces;
  });
  EXPECT_GT(pieces, 10u);
  // A plain truth check, so that a mismatch does not print both texts in full.
  EXPECT_TRUE(streamed == whole);
  EXPECT_EQ(whole, tree_analysis_json(a).dump());
}

}  // namespace
}  // namespace kolve
