// Node probabilities and the mean time to failure of a static tree.
#pragma once

#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/model.hpp"
#include "kolve/prob.hpp"
#include "kolve/results.hpp"

namespace kolve {

// One row per event (q), then one per gate except fdep gates: the
// probability the tree would have with that gate as its top.
std::vector<NodeProbability> static_node_probabilities(const Tree& tree, const ProbabilityVector& q,
                                                       NodeBudget* budget = nullptr);
// The same, building the gates that are not built yet with a builder of the
// tree that reads the gates' probabilities under q (its manager may already
// hold the diagram of the top).
class BddBuilder;
std::vector<NodeProbability> static_node_probabilities(const Tree& tree, const ProbabilityVector& q,
                                                       BddBuilder& builder);

// Mean time to failure: not_applicable when an event has no rate, infinite
// when the top can stay working for ever, else the integral of R(t).
Mttf static_mttf(const Tree& tree, NodeBudget* budget = nullptr);
// The same on a diagram of the tree that is already built.
Mttf static_mttf(const Tree& tree, const Bdd& bdd);

}  // namespace kolve
