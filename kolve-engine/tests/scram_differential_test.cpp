// Differential test against SCRAM (Debian package scram): cut-set count, top
// probability, Birnbaum (MIF), Fussell-Vesely (CIF), RAW and RRW to SCRAM's
// printed precision, on the reference trees within the limits and on seeded
// random static trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kolve/analyze.hpp"
#include "mef_reader.hpp"
#include "mef_writer.hpp"
#include "random_trees.hpp"

namespace kolve {
namespace {

namespace fs = std::filesystem;

// What run_scram reads back from one report; the totals stay zero if it has no sum-of-products
// tag.
struct ScramReport {
  std::uint64_t products = 0;
  double probability = 0.0;
  // Filled by position in run_scram, so this order must match the MIF, CIF, RAW, RRW order there.
  struct Importance {
    double mif, cif, raw, rrw;
  };
  std::map<std::string, Importance> importance;
};

// Runs the engine and SCRAM on the same tree and compares their numbers event by event. Each test
// gets its own temporary directory, which holds SCRAM's report and any model file the test writes.
class ScramDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array. dir_
    // is set before SCRAM is looked for, so TearDown can remove the directory even when that check
    // fails.
    char pattern[] = "/tmp/kolve-scram-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(std::system("command -v scram >/dev/null 2>&1"), 0) << "scram is not installed (scripts/deps/engine.txt)";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  ScramReport run_scram(const fs::path& input) {
    const fs::path output = dir_ / "report.xml";
    const std::string command = "scram --bdd --probability 1 --importance 1 -l 1000 --no-indent '" + input.string() +
                                "' -o '" + output.string() + "' >/dev/null 2>&1";
    // Not an ASSERT, because a fatal assertion cannot return from a function that has a result.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    ScramReport report;
    for (const auto& tag : testing::mef_detail::tags_of(text.str())) {
      if (tag.name == "sum-of-products") {
        report.products = std::stoull(tag.attributes.at("products"));
        report.probability = std::stod(tag.attributes.at("probability"));
      } else if (tag.name == "basic-event" && tag.attributes.count("MIF")) {
        auto num = [&](const char* key) { return std::stod(tag.attributes.at(key)); };
        report.importance[tag.attributes.at("name")] = {num("MIF"), num("CIF"), num("RAW"), num("RRW")};
      }
    }
    return report;
  }

  // The tree and the file must describe the same model. Birnbaum and Fussell-Vesely values are
  // taken by position in tree.events, while RAW and RRW are looked up by name and skipped where
  // the engine lists none.
  void compare(const Tree& tree, const fs::path& mef) {
    const auto result = analyze_tree_engine(tree);
    ASSERT_TRUE(result.has_value());
    const TreeAnalysis& a = result.value();
    const ScramReport scram = run_scram(mef);
    EXPECT_EQ(a.min_cut_sets.size(), scram.products);
    ASSERT_TRUE(a.quantitative);
    const Quantitative& q = *a.quantitative;
    expect_close(scram.probability, q.top_probability, "top");
    std::map<std::string, double> raw, rrw;
    for (const auto& r : q.raw) raw[r.event] = r.value;
    for (const auto& r : q.rrw) rrw[r.event] = r.value;
    for (std::size_t i = 0; i < tree.events.size(); ++i) {
      const std::string& id = tree.events[i].id;
      auto it = scram.importance.find(id);
      if (it == scram.importance.end()) continue;  // an event no product uses
      expect_close(it->second.mif, q.birnbaum[i].value, "MIF " + id);
      expect_close(it->second.cif, q.fussell_vesely[i].value, "CIF " + id, 1e-14);
      if (raw.count(id)) expect_close(it->second.raw, raw[id], "RAW " + id);
      // An infinite reference would make the tolerance infinite too, and the check would say
      // nothing.
      if (rrw.count(id) && std::isfinite(it->second.rrw)) expect_close(it->second.rrw, rrw[id], "RRW " + id);
    }
  }

  // SCRAM prints six significant digits. Fussell-Vesely (P - P0) / P loses
  // digits to cancellation when it is tiny, in SCRAM and here alike: `floor`
  // allows for that absolute error.
  static void expect_close(double scram, double ours, const std::string& what, double floor = 1e-300) {
    // Six digits round by at most 5e-6 of the value, so 1e-5 leaves a factor of two: for 0.123456
    // the allowed gap is about 1.2e-6. A NaN on either side fails.
    EXPECT_LE(std::fabs(scram - ours), 1e-5 * std::fabs(scram) + floor)
        << what << ": scram " << scram << ", ours " << ours;
  }

  fs::path dir_;
};

TEST_F(ScramDifferential, ReferenceTreesWithinTheLimits) {
  for (const char* name : {"baobab2", "chinese", "das9201", "das9202", "das9203", "das9205", "das9206", "das9208",
                           "edf9205", "edfpa15r", "ftr10", "isp9603", "isp9605", "isp9606"}) {
    SCOPED_TRACE(name);
    const fs::path path = fs::path(KOLVE_FIXTURES_DIR) / "aralia" / (std::string(name) + ".xml");
    compare(testing::read_mef_file(path.string()), path);
  }
}

TEST_F(ScramDifferential, SeededRandomStaticTrees) {
  int compared = 0;
  // Tries seeds 1000 to 1199 until 40 trees were compared. Seed 1000 gives 6 events, 8 gates and 1
  // house event.
  for (std::uint64_t seed = 1000; compared < 40 && seed < 1200; ++seed) {
    testing::RandomTreeShape shape;
    shape.events = 6 + static_cast<int>(seed % 20);
    shape.gates = 4 + static_cast<int>(seed % 12);
    shape.houses = static_cast<int>(seed % 3);
    shape.max_inputs = 5;
    shape.repeated_inputs = false;
    const Tree tree = testing::random_static_tree(seed, shape);
    // A constant top has nothing to compare; SCRAM reports no products for it.
    const auto result = analyze_tree_engine(tree);
    ASSERT_TRUE(result.has_value());
    const auto& cuts = result.value().min_cut_sets;
    // No sets means the top can never occur; sets come by size, so an empty first set means that
    // it always does.
    if (cuts.empty() || cuts.set_size(0) == 0) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const fs::path mef = dir_ / "tree.xml";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SCRAM reads it.
    std::ofstream(mef) << testing::mef_of(tree);
    compare(tree, mef);
    ++compared;
  }
  EXPECT_EQ(compared, 40);
}

}  // namespace
}  // namespace kolve
