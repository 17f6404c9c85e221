// The roads take a validated tree with its compiled graph, as the engine
// entries hand it on. Tests that call a road on a tree alone go through
// these, which compile the tree first; `is_failed` and
// `count_failed_inputs` here name nodes by id, through the model's tree.
#pragma once

#include <string_view>

#include "../src/montecarlo_internal.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/curve.hpp"
#include "kolve/cutseq.hpp"
#include "kolve/markov.hpp"
#include "kolve/montecarlo.hpp"
#include "kolve/process.hpp"
#include "kolve/skeleton.hpp"
#include "kolve/static_analysis.hpp"

namespace kolve::testing {

// Nothing here calls validate, so the caller must pass a tree that is already valid. The graph is
// compiled anew on each call, so a tree edited between two calls is never paired with its old
// graph.
inline MarkovModel markov_model(const Tree& tree) { return kolve::markov_model(tree, compile_tree(tree)); }

inline EngineResult<double> ctmc_top_probability(const Tree& tree) {
  return kolve::ctmc_top_probability(tree, compile_tree(tree));
}
inline EngineResult<std::vector<NodeProbability>> ctmc_node_probabilities(const Tree& tree) {
  return kolve::ctmc_node_probabilities(tree, compile_tree(tree));
}
inline EngineResult<CurveSeries> ctmc_curve(const Tree& tree, const std::vector<double>& times,
                                            CtmcCurveStats* stats = nullptr) {
  return kolve::ctmc_curve(tree, compile_tree(tree), times, stats);
}
inline EngineResult<Mttf> ctmc_mttf(const Tree& tree) { return kolve::ctmc_mttf(tree, compile_tree(tree)); }

inline CutSetList dynamic_path_sets(const Tree& tree, NodeBudget* budget = nullptr) {
  return kolve::dynamic_path_sets(tree, compile_tree(tree), budget);
}
// The result has two layers: has_value() says whether the engine accepted the tree, and the
// optional inside may still be empty. A test must check both before it reads the sequences.
inline EngineResult<std::optional<std::vector<CutSequence>>> find_cut_sequences(const Tree& tree,
                                                                                NodeBudget* budget = nullptr,
                                                                                CutSequenceLimit* limit = nullptr) {
  return kolve::find_cut_sequences(tree, compile_tree(tree), budget, limit);
}

// The series comes back bare, without the EngineResult that ctmc_curve and monte_carlo_series use,
// so there is no error to check.
inline CurveSeries static_curve(const Tree& tree, const std::vector<double>& times, NodeBudget* budget = nullptr) {
  return kolve::static_curve(tree, compile_tree(tree), times, budget);
}
// Variable i is event i here, which makes this the reference that the structurally chosen order is
// compared with.
inline EngineResult<TreeAnalysis> analyze_static_tree_bdd_in_event_order(const Tree& tree,
                                                                         const EngineSettings& settings) {
  return kolve::analyze_static_tree_bdd_in_event_order(tree, compile_tree(tree), settings);
}
inline ProcessView static_process_view(const Tree& tree, NodeBudget* budget = nullptr) {
  return kolve::static_process_view(tree, compile_tree(tree), budget);
}
inline EngineResult<std::optional<DynamicProcessView>> ctmc_process_view(const Tree& tree, std::size_t cap) {
  return kolve::ctmc_process_view(tree, compile_tree(tree), cap);
}

// Outcomes leave only through the sink; the returned optional carries an error, and nullopt means
// there was none.
inline std::optional<ValidationError> run_trajectories(const Tree& tree, double horizon, std::uint32_t trials,
                                                       std::uint64_t seed, WalkerChoice choice,
                                                       const std::function<void(const TrajectoryOutcome&)>& sink) {
  return kolve::run_trajectories(tree, compile_tree(tree), horizon, trials, seed, choice, sink);
}
inline EngineResult<Quantitative> monte_carlo_quantitative(const Tree& tree) {
  return kolve::monte_carlo_quantitative(tree, compile_tree(tree));
}
inline EngineResult<CurveSeries> monte_carlo_series(const Tree& tree, const std::vector<double>& times) {
  return kolve::monte_carlo_series(tree, compile_tree(tree), times);
}

// The node an id names in the model's tree (events first, then houses, then
// gates); an id that names nothing is the false constant.
inline NodeRef node_named(const MarkovModel& model, std::string_view id) {
  const Tree& tree = *model.tree;
  // The position in the list becomes the node's index, so a NodeRef fits only the tree it was
  // looked up in.
  for (std::uint32_t i = 0; i < tree.events.size(); ++i)
    if (tree.events[i].id == id) return {NodeRef::Kind::Event, i};
  // Houses are searched from the back, so the last entry with a repeated id wins: with h false and
  // then h true the result is constant 1. The test i-- > 0 compares before it decrements, so the
  // unsigned index ends the loop cleanly and an empty list is skipped. A house yields its state,
  // not its position.
  for (std::size_t i = tree.houses.size(); i-- > 0;)
    if (tree.houses[i].id == id) return {NodeRef::Kind::Constant, tree.houses[i].state ? 1u : 0u};
  for (std::uint32_t j = 0; j < tree.gates.size(); ++j)
    if (tree.gates[j].id == id) return {NodeRef::Kind::Gate, j};
  // This is the same node that a house with state false gives, so a misspelt id raises no error in
  // the helpers below.
  return {NodeRef::Kind::Constant, 0};
}

// The three state words are passed on unchanged; only the id is translated.
inline bool is_failed(const MarkovModel& model, std::string_view id, std::uint64_t failed, std::uint64_t pand_order,
                      std::uint64_t spare_slots) {
  return kolve::is_failed(model, node_named(model, id), failed, pand_order, spare_slots);
}
inline std::uint32_t count_failed_inputs(const MarkovModel& model, const std::vector<std::string>& inputs,
                                         std::uint64_t failed, std::uint64_t pand_order, std::uint64_t spare_slots) {
  // One node is added per input, in order and with repeats kept, so {"a", "a"} hands on two nodes
  // and a doubled input can count twice.
  std::vector<NodeRef> nodes;
  for (const std::string& id : inputs) nodes.push_back(node_named(model, id));
  return kolve::count_failed_inputs(model, nodes, failed, pand_order, spare_slots);
}

}  // namespace kolve::testing
