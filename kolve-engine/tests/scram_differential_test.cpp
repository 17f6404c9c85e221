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
#include "random_trees.hpp"

namespace kolve {
namespace {

namespace fs = std::filesystem;

struct ScramReport {
  std::uint64_t products = 0;
  double probability = 0.0;
  struct Importance {
    double mif, cif, raw, rrw;
  };
  std::map<std::string, Importance> importance;
};

std::string mef_of(const Tree& tree) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"t\">\n";
  std::set<std::string> gates, houses;
  for (const auto& g : tree.gates) gates.insert(g.id);
  for (const auto& h : tree.houses) houses.insert(h.id);
  // Only the gates the top reaches (SCRAM takes every unused gate as a top of
  // its own); a one-input gate as the bare input, and a vote gate in the
  // form SCRAM accepts (k = n is an and, k must stay below n otherwise).
  std::map<std::string, const Gate*> by_id;
  for (const auto& g : tree.gates) by_id[g.id] = &g;
  std::set<std::string> reached;
  std::vector<std::string> stack{tree.top};
  while (!stack.empty()) {
    const std::string id = stack.back();
    stack.pop_back();
    if (!by_id.count(id) || !reached.insert(id).second) continue;
    for (const auto& in : by_id[id]->inputs) stack.push_back(in);
  }
  for (const auto& g : tree.gates) {
    if (!reached.count(g.id)) continue;
    out << "<define-gate name=\"" << g.id << "\">\n";
    auto reference = [&](const std::string& in) {
      const char* ref = gates.count(in) ? "gate" : houses.count(in) ? "house-event" : "basic-event";
      out << "<" << ref << " name=\"" << in << "\"/>\n";
    };
    if (g.inputs.size() == 1) {
      reference(g.inputs[0]);
    } else {
      const bool vote = g.gate.kind == GateKind::Vote && g.gate.k > 1 && g.gate.k < g.inputs.size();
      const char* kind = vote ? "atleast"
                         : g.gate.kind == GateKind::Or || (g.gate.kind == GateKind::Vote && g.gate.k == 1) ? "or"
                                                                                                           : "and";
      out << "<" << kind;
      if (vote) out << " min=\"" << g.gate.k << "\"";
      out << ">\n";
      for (const auto& in : g.inputs) reference(in);
      out << "</" << kind << ">\n";
    }
    out << "</define-gate>\n";
  }
  out << "</define-fault-tree>\n<model-data>\n";
  out.precision(17);
  for (const auto& e : tree.events) {
    out << "<define-basic-event name=\"" << e.id << "\">\n<float value=\"" << *e.prob << "\"/>\n</define-basic-event>\n";
  }
  for (const auto& h : tree.houses) {
    out << "<define-house-event name=\"" << h.id << "\">\n<constant value=\"" << (h.state ? "true" : "false")
        << "\"/>\n</define-house-event>\n";
  }
  out << "</model-data>\n</opsa-mef>\n";
  return out.str();
}

class ScramDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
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
      if (rrw.count(id) && std::isfinite(it->second.rrw)) expect_close(it->second.rrw, rrw[id], "RRW " + id);
    }
  }

  // SCRAM prints six significant digits. Fussell-Vesely (P - P0) / P loses
  // digits to cancellation when it is tiny, in SCRAM and here alike: `floor`
  // allows for that absolute error.
  static void expect_close(double scram, double ours, const std::string& what, double floor = 1e-300) {
    EXPECT_LE(std::fabs(scram - ours), 1e-5 * std::fabs(scram) + floor) << what << ": scram " << scram
                                                                           << ", ours " << ours;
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
    if (cuts.empty() || cuts.front().empty()) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const fs::path mef = dir_ / "tree.xml";
    std::ofstream(mef) << mef_of(tree);
    compare(tree, mef);
    ++compared;
  }
  EXPECT_EQ(compared, 40);
}

}  // namespace
}  // namespace kolve
