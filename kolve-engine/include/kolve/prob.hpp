// Event probabilities, the probability of a BDD under them, and the
// per-event importance measures.
#pragma once

#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "kolve/bdd.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

using ProbabilityVector = std::vector<double>;

// q(T) per event: 1 - exp(-rate * T) (T = task_time, or 0 when absent) for an
// event with a rate, else its prob. Throws InternalError for an event with
// neither.
ProbabilityVector event_probabilities(const std::vector<BasicEvent>& events, std::optional<double> task_time);
ProbabilityVector event_probabilities_at(const std::vector<BasicEvent>& events, double t);
// Every event must have a rate.
ProbabilityVector rate_probabilities_at(const std::vector<BasicEvent>& events, double t);

// Ids of the events with neither prob nor rate, in event order.
std::vector<std::string> find_missing_prob_events(const std::vector<BasicEvent>& events);
// event_probabilities at the tree's task time, or nullopt where some event
// has neither prob nor rate.
std::optional<ProbabilityVector> event_probabilities_if_given(const Tree& tree);

// The nodes reachable from some roots, renumbered so that every node comes
// after its children and the nodes of one variable are contiguous, in
// descending variable order. Evaluating it is a loop, not a recursion, and
// gives bit for bit what the memoised recursion over the diagram gives.
class CompactBdd {
 public:
  CompactBdd(const BddManager& manager, const std::vector<NodeId>& roots);

  // Local index of a root given to the constructor (0 false, 1 true).
  std::uint32_t local(NodeId id) const;
  std::size_t size() const { return var_.size(); }
  // Whether some node tests variable v.
  bool depends_on(std::uint32_t v) const;

  // Probability of every local node under q (entries 0 and 1 are 0 and 1).
  void evaluate(const ProbabilityVector& q, std::vector<double>& out) const;
  // A sweep of conditional probabilities: start_sweep with `base` from
  // evaluate under q, then conditional for strictly increasing i gives P1
  // and P0 of a local node with q[i] set to 1 and to 0. Only the nodes on
  // variables <= i are visited; the others keep their values from `base`.
  void start_sweep(const std::vector<double>& base);
  std::pair<double, double> conditional(const ProbabilityVector& q, std::uint32_t i, std::uint32_t node);
  // P1 and P0 of a local root for every variable below `variables`, in one
  // bottom-up and one top-down pass: the probability of reaching each node,
  // and for each variable the paths that pass its level without testing it
  // (gathered in a tree of level ranges). Every term is a sum of products of
  // probabilities, never a difference, so the figures keep their relative
  // accuracy like the sweep's; the cost is linear in the diagram (times the
  // logarithm of the variables) where the sweep is quadratic on deep chains.
  // `base` is evaluate's output under q.
  std::vector<std::pair<double, double>> all_conditionals(const ProbabilityVector& q, const std::vector<double>& base,
                                                          std::uint32_t node, std::size_t variables) const;

  // The local nodes themselves: children have smaller indices than their
  // parents; 0 and 1 are the terminals.
  std::uint32_t var_at(std::uint32_t k) const { return var_[k]; }
  std::uint32_t lo_at(std::uint32_t k) const { return lo_[k]; }
  std::uint32_t hi_at(std::uint32_t k) const { return hi_[k]; }

 private:
  std::vector<std::uint32_t> var_, lo_, hi_;
  std::vector<std::size_t> first_at_or_below_;  // by variable: first local index with var <= v
  std::unordered_map<NodeId, std::uint32_t> roots_;
  // P1 and P0 side by side: a child's two values share one load.
  struct ConditionalPair {
    double one, zero;
  };
  std::vector<ConditionalPair> sweep_;
  std::int64_t sweep_last_ = -1;
};

// Probability that the function at `node` is true under q.
double probability(const Bdd& bdd, NodeId node, const ProbabilityVector& q);
// (P1, P0): probability with q[i] set to 1 and to 0.
std::pair<double, double> conditional_probabilities(const Bdd& bdd, NodeId node, const ProbabilityVector& q,
                                                    std::uint32_t i);

// The importance lists of the Bdd's root, in event order. Structural,
// Birnbaum and Fussell-Vesely have a row for every event; RAW and RRW only
// for the events where they are defined.
struct ImportanceLists {
  std::vector<ImportanceEntry> birnbaum;
  std::vector<ImportanceEntry> fussell_vesely;
  std::vector<ImportanceEntry> raw;
  std::vector<ImportanceEntry> rrw;
};
std::vector<ImportanceEntry> structural_importance_list(const Bdd& bdd);
// top_probability receives P of the root under q.
ImportanceLists importance_lists(const Bdd& bdd, const ProbabilityVector& q, double* top_probability = nullptr);
// The same on a compact form of the Bdd's root made once for several lists.
std::vector<ImportanceEntry> structural_importance_list(const Bdd& bdd, CompactBdd& compact);
ImportanceLists importance_lists(const Bdd& bdd, CompactBdd& compact, const ProbabilityVector& q,
                                 double* top_probability = nullptr);

// One product per cut set, in the set's order (an empty set gives 1).
std::vector<double> cut_set_probabilities(const CutSetList& cut_sets, const std::vector<std::string>& var_names,
                                          const ProbabilityVector& q);
// The same with the position in the sets' table of each variable's id given
// (SetLister::positions), q by variable.
std::vector<double> cut_set_probabilities(const CutSetList& cut_sets, const std::vector<std::uint32_t>& position_of_var,
                                          const ProbabilityVector& q);

}  // namespace kolve
