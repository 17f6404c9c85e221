// Birnbaum importance as the partial derivatives of the top probability,
// read off the diagram without subtracting two whole probabilities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kolve/prob.hpp"

namespace kolve {

// dP/dq[v] of the local root `node` for every variable v below `variables`:
// the sum, over the nodes testing v, of the probability of reaching the node
// times P(hi) - P(lo) of that node. The function must be monotone (every
// tree of the BDD road is), so lo <= hi at every node and each difference
// is the probability of "hi and not lo": where the two probabilities agree
// in most of their digits it is computed exactly as a sum of products, never
// as a difference. Every term is >= 0, so the result is too; a variable no
// node tests gets exactly 0. `base` is CompactBdd::evaluate's output under q.
std::vector<double> birnbaum_by_variable(const CompactBdd& compact, const ProbabilityVector& q,
                                         const std::vector<double>& base, std::uint32_t node, std::size_t variables);

}  // namespace kolve
