// The chain of a static tree against its BDD: random trees with shared
// subtrees, repeated inputs, votes and house events.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "kolve/build.hpp"
#include "kolve/prob.hpp"
#include "kolve/static_measures.hpp"
#include "markov_test_support.hpp"
#include "random_trees.hpp"
#include "tree_roads.hpp"

namespace kolve {
namespace {

using namespace kolve::testing;

TEST(MarkovStaticCrossCheck, TopNodeProbabilitiesAndMttfMatchTheBdd) {
  RandomTreeShape shape;
  shape.events = 8;
  shape.gates = 7;
  int finite_mttfs = 0, infinite_mttfs = 0;
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    Tree tree = random_static_tree(seed, shape);
    tree.task_time = 1.3;
    ASSERT_TRUE(validate(tree).empty());
    // Probabilities only: the chain reaches each one at the task time.
    const ProbabilityVector q = event_probabilities(tree.events, tree.task_time);
    const Bdd bdd = build_bdd(tree);
    const double expected = probability(bdd, bdd.root, q);
    EXPECT_NEAR(value_or_fail(ctmc_top_probability(tree)), expected, 1e-13);

    std::map<std::string, double> by_id;
    for (const NodeProbability& row : static_node_probabilities(tree, q)) by_id[row.node_id] = row.prob;
    const auto rows = value_or_fail(ctmc_node_probabilities(tree));
    ASSERT_EQ(rows.size(), by_id.size());
    for (const NodeProbability& row : rows) EXPECT_NEAR(row.prob, by_id.at(row.node_id), 1e-13) << row.node_id;

    // Rates: the mean time to failure of both roads. Every third tree has
    // events that never fail (rate 0), which may make the mean infinite.
    for (std::size_t i = 0; i < tree.events.size(); ++i) {
      BasicEvent& e = tree.events[i];
      e.rate = seed % 3 == 0 && i % 2 == 1 ? 0.0 : -std::log(1.0 - *e.prob);
      e.prob.reset();
    }
    const Mttf chain = value_or_fail(ctmc_mttf(tree));
    const Mttf integral = static_mttf(tree);
    ASSERT_EQ(chain.kind, integral.kind);
    if (chain.kind == MttfKind::Infinite) ++infinite_mttfs;
    if (chain.kind == MttfKind::Finite) {
      ++finite_mttfs;
      EXPECT_TRUE(near_relative(chain.value, integral.value, 1e-8));
    }
  }
  EXPECT_GT(finite_mttfs, 40);
  EXPECT_GT(infinite_mttfs, 5);
}

}  // namespace
}  // namespace kolve
