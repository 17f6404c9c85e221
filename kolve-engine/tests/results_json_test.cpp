#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kolve/results.hpp"

namespace kolve {
namespace {

TEST(ResultsJson, EmptyAnalysisCarriesEveryKey) {
  EXPECT_EQ(write_tree_analysis(TreeAnalysis{}),
            R"({"min_cut_sets":[],"min_path_sets":[],"structural_importance":[],"quantitative":null,)"
            R"("missing_prob_events":[],"node_probabilities":[],"min_cut_sequences":[],)"
            R"("cut_sequences_approximate":false})");
}

TEST(ResultsJson, FullAnalysisInDeclarationOrder) {
  TreeAnalysis a;
  a.min_cut_sets = {{"a"}, {"b", "c"}};
  a.min_path_sets = {{}};
  a.structural_importance = {{"a", 0.75}};
  Quantitative q;
  q.top_probability = 0.1;
  q.cut_set_probability = {0.1, std::numeric_limits<double>::quiet_NaN()};
  q.birnbaum = {{"a", 1.0}};
  q.raw = {{"a", std::numeric_limits<double>::infinity()}};
  q.mttf = Mttf::finite(2.5);
  a.quantitative = q;
  a.missing_prob_events = {"x"};
  a.node_probabilities = {{"a", 0.1}};
  a.min_cut_sequences = {{{"a", "b"}, true, std::nullopt}, {{"c"}, false, 0.25}};
  EXPECT_EQ(write_tree_analysis(a),
            R"({"min_cut_sets":[["a"],["b","c"]],"min_path_sets":[[]],)"
            R"("structural_importance":[{"event":"a","value":0.75}],)"
            R"("quantitative":{"top_probability":0.1,"top_probability_std_error":null,)"
            R"("cut_set_probability":[0.1,null],"birnbaum":[{"event":"a","value":1.0}],"fussell_vesely":[],)"
            R"("raw":[{"event":"a","value":null}],"rrw":[],"mttf":{"kind":"finite","value":2.5}},)"
            R"("missing_prob_events":["x"],"node_probabilities":[{"node_id":"a","prob":0.1}],)"
            R"("min_cut_sequences":[{"events":["a","b"],"ordered":true,"probability":null},)"
            R"({"events":["c"],"ordered":false,"probability":0.25}],"cut_sequences_approximate":false})");
}

TEST(ResultsJson, MttfAndCurvePoints) {
  EXPECT_EQ(write_mttf(Mttf::infinite()), R"({"kind":"infinite"})");
  EXPECT_EQ(write_mttf(Mttf::not_applicable()), R"({"kind":"not_applicable"})");
  EXPECT_EQ(write_mttf(Mttf::finite(std::nan(""))), R"({"kind":"finite","value":null})");
  EXPECT_EQ(write_curve_points({{0.0, 0.0, std::nullopt},
                                {1.5, 0.3, std::numeric_limits<double>::infinity()},
                                {2.0, 1e-300, 0.125}}),
            R"([{"t":0.0,"unreliability":0.0,"density":null},{"t":1.5,"unreliability":0.3,"density":null},)"
            R"({"t":2.0,"unreliability":1e-300,"density":0.125}])");
}

}  // namespace
}  // namespace kolve
