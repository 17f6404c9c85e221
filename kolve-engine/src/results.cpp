// Compact JSON forms of the result records.
#include "kolve/results.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace kolve {

using nlohmann::ordered_json;

namespace {
// Invalid UTF-8 in an id must not make writing fail: replace it.
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// Entries keep the order of `list`, and an empty list gives [] rather than null.
ordered_json importance_list_json(const std::vector<ImportanceEntry>& list) {
  ordered_json a = ordered_json::array();
  for (const auto& e : list) a.push_back(importance_entry_json(e));
  return a;
}

// Goes by index because a set's ids are asked for by its number k. The outer array follows the
// list's own order, one inner array per set.
ordered_json cut_set_list_json(const CutSetList& sets) {
  ordered_json a = ordered_json::array();
  for (std::size_t k = 0; k < sets.size(); ++k) a.push_back(sets.ids(k));
  return a;
}
}  // namespace

// JSON has no number for NaN or infinity, so both become null: 0.25 stays 0.25, while an infinite
// value is written as null.
ordered_json double_json(double value) { return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr); }

// Null covers two cases that a reader cannot tell apart: no value at all, and a value that is not
// finite.
ordered_json optional_double_json(const std::optional<double>& value) {
  return value ? double_json(*value) : ordered_json(nullptr);
}

// A braced list whose elements are all pairs starting with a string becomes an object.
// ordered_json keeps the keys in the order written here, so moving a pair changes the output text.
ordered_json importance_entry_json(const ImportanceEntry& entry) {
  return {{"event", entry.event}, {"value", double_json(entry.value)}};
}

ordered_json node_probability_json(const NodeProbability& entry) {
  return {{"node_id", entry.node_id}, {"prob", double_json(entry.prob)}};
}

// The probability key is present even without a value, as null.
ordered_json cut_sequence_json(const CutSequence& s) {
  return {{"events", s.events}, {"ordered", s.ordered}, {"probability", optional_double_json(s.probability)}};
}

// Infinity cannot be told from a missing number once it is null, so the kind says which case holds
// and "value" is written for the finite kind alone.
ordered_json mttf_json(const Mttf& mttf) {
  switch (mttf.kind) {
    case MttfKind::Finite: return {{"kind", "finite"}, {"value", double_json(mttf.value)}};
    case MttfKind::Infinite: return {{"kind", "infinite"}};
    // Leaves the switch for the return below, which also takes a kind that no case names.
    case MttfKind::NotApplicable: break;
  }
  return {{"kind", "not_applicable"}};
}

// The result points to a string literal: it stays valid for the whole run and must not be freed.
// There is no default label, so a compiler that checks switches over enums can report an
// enumerator without a case.
const char* monte_carlo_reason_code(MonteCarloReason reason) {
  switch (reason) {
    case MonteCarloReason::Requested: return "requested";
    case MonteCarloReason::TooManyStates: return "too_many_states";
    case MonteCarloReason::StiffChain: return "stiff_chain";
  }
  // Reached for a value that no case names; a valid string must come back, since callers build
  // JSON from it.
  return "requested";
}

const char* cut_sequence_limit_code(CutSequenceLimit limit) {
  switch (limit) {
    case CutSequenceLimit::TooManyCutSets: return "too_many_cut_sets";
    case CutSequenceLimit::SetTooLarge: return "set_too_large";
    case CutSequenceLimit::ModelTooLarge: return "model_too_large";
    case CutSequenceLimit::StiffChain: return "stiff_chain";
  }
  // As above, a value without a case still gets a usable string.
  return "too_many_cut_sets";
}

// The probabilities keep their places: one that is not finite becomes null instead of being left
// out, so entry k of the output is entry k of the input.
ordered_json quantitative_json(const Quantitative& q) {
  ordered_json cut_set_probability = ordered_json::array();
  for (double p : q.cut_set_probability) cut_set_probability.push_back(double_json(p));
  // Each key is written whether or not its value exists. Both branches of the choice for the
  // reason are wrapped in ordered_json: a bare nullptr beside a const char* would become a null
  // char pointer, which must not be turned into a string.
  return {{"top_probability", double_json(q.top_probability)},
          {"top_probability_std_error", optional_double_json(q.top_probability_std_error)},
          {"cut_set_probability", cut_set_probability},
          {"birnbaum", importance_list_json(q.birnbaum)},
          {"fussell_vesely", importance_list_json(q.fussell_vesely)},
          {"raw", importance_list_json(q.raw)},
          {"rrw", importance_list_json(q.rrw)},
          {"mttf", mttf_json(q.mttf)},
          {"monte_carlo_reason", q.monte_carlo_reason ? ordered_json(monte_carlo_reason_code(*q.monte_carlo_reason))
                                                      : ordered_json(nullptr)}};
}

ordered_json tree_analysis_json(const TreeAnalysis& a) {
  ordered_json nodes = ordered_json::array();
  for (const auto& n : a.node_probabilities) nodes.push_back(node_probability_json(n));
  ordered_json sequences = ordered_json::array();
  for (const auto& s : a.min_cut_sequences) sequences.push_back(cut_sequence_json(s));
  ordered_json missing = ordered_json::array();
  for (const auto& id : a.missing_prob_events) missing.push_back(id);
  // An absent quantitative part is a single null, not an object of nulls. The limit is wrapped in
  // both branches for the same reason as the Monte Carlo reason.
  return {{"min_cut_sets", cut_set_list_json(a.min_cut_sets)},
          {"min_path_sets", cut_set_list_json(a.min_path_sets)},
          {"structural_importance", importance_list_json(a.structural_importance)},
          {"quantitative", a.quantitative ? quantitative_json(*a.quantitative) : ordered_json(nullptr)},
          {"missing_prob_events", missing},
          {"node_probabilities", nodes},
          {"min_cut_sequences", sequences},
          {"cut_sequences_approximate", a.cut_sequences_approximate},
          {"cut_sequences_limit", a.cut_sequences_limit ? ordered_json(cut_sequence_limit_code(*a.cut_sequences_limit))
                                                        : ordered_json(nullptr)}};
}

ordered_json curve_point_json(const CurvePoint& p) {
  return {{"t", double_json(p.t)},
          {"unreliability", double_json(p.unreliability)},
          {"density", optional_double_json(p.density)}};
}

ordered_json curve_points_json(const std::vector<CurvePoint>& points) {
  ordered_json a = ordered_json::array();
  for (const auto& p : points) a.push_back(curve_point_json(p));
  return a;
}

// The *_json functions return values that can be nested in others; the write_* functions turn one
// into text through dump. A point at t = 1 with unreliability 0.5 and no density gives
// {"t":1.0,"unreliability":0.5,"density":null}.
std::string write_curve_point(const CurvePoint& point) { return dump(curve_point_json(point)); }
std::string write_curve_points(const std::vector<CurvePoint>& points) { return dump(curve_points_json(points)); }
std::string write_mttf(const Mttf& mttf) { return dump(mttf_json(mttf)); }

}  // namespace kolve
