// The records in which the engine hands back its results, and their compact
// JSON form: keys in declaration order, every key always present, an absent
// optional and a NaN or infinite double written as null.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kolve/cut_set_list.hpp"

namespace kolve {

struct ImportanceEntry {
  std::string event;
  double value = 0.0;
  friend bool operator==(const ImportanceEntry&, const ImportanceEntry&) = default;
};

struct NodeProbability {
  std::string node_id;
  double prob = 0.0;
  friend bool operator==(const NodeProbability&, const NodeProbability&) = default;
};

struct CutSequence {
  std::vector<std::string> events;
  bool ordered = false;
  std::optional<double> probability;
  friend bool operator==(const CutSequence&, const CutSequence&) = default;
};

enum class MttfKind : std::uint8_t { Finite = 0, Infinite = 1, NotApplicable = 2 };

struct Mttf {
  MttfKind kind = MttfKind::NotApplicable;
  double value = 0.0;  // meaningful for Finite only

  static Mttf finite(double value) { return Mttf{MttfKind::Finite, value}; }
  static Mttf infinite() { return Mttf{MttfKind::Infinite, 0.0}; }
  static Mttf not_applicable() { return Mttf{MttfKind::NotApplicable, 0.0}; }
  friend bool operator==(const Mttf&, const Mttf&) = default;
};

// Why a top probability is a Monte Carlo estimate: asked for, or the
// automatic method turned from a chain with too many states, or from one too
// stiff for uniformization.
enum class MonteCarloReason { Requested, TooManyStates, StiffChain };

struct Quantitative {
  double top_probability = 0.0;
  std::optional<double> top_probability_std_error;
  std::vector<double> cut_set_probability;
  std::vector<ImportanceEntry> birnbaum;
  std::vector<ImportanceEntry> fussell_vesely;
  std::vector<ImportanceEntry> raw;
  std::vector<ImportanceEntry> rrw;
  Mttf mttf;
  // Set with the standard error; absent for an exact answer.
  std::optional<MonteCarloReason> monte_carlo_reason;
  friend bool operator==(const Quantitative&, const Quantitative&) = default;
};

// Why the cut-sequence search gave up: too many candidate cut sets, one set
// with too many failing orders, a model past the search's size (spares,
// 64-bit words), or a chain too stiff for uniformization.
enum class CutSequenceLimit { TooManyCutSets, SetTooLarge, ModelTooLarge, StiffChain };

struct TreeAnalysis {
  CutSetList min_cut_sets;
  CutSetList min_path_sets;
  std::vector<ImportanceEntry> structural_importance;
  std::optional<Quantitative> quantitative;
  std::vector<std::string> missing_prob_events;
  std::vector<NodeProbability> node_probabilities;
  std::vector<CutSequence> min_cut_sequences;
  bool cut_sequences_approximate = false;
  // Set with cut_sequences_approximate.
  std::optional<CutSequenceLimit> cut_sequences_limit;
  friend bool operator==(const TreeAnalysis&, const TreeAnalysis&) = default;
};

struct CurvePoint {
  double t = 0.0;
  double unreliability = 0.0;
  std::optional<double> density;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// What every curve solver returns: one value per requested time.
struct CurveSeries {
  std::vector<double> unreliability;
  std::optional<std::vector<double>> density;
  friend bool operator==(const CurveSeries&, const CurveSeries&) = default;
};

// ------------------------------------------------------------ JSON forms
// Each *_json returns the value (keys in declaration order); each write_*
// the compact text.

// A double as a JSON number, or null when it is NaN or infinite.
nlohmann::ordered_json double_json(double value);
nlohmann::ordered_json optional_double_json(const std::optional<double>& value);

nlohmann::ordered_json importance_entry_json(const ImportanceEntry& entry);
nlohmann::ordered_json node_probability_json(const NodeProbability& entry);
nlohmann::ordered_json cut_sequence_json(const CutSequence& sequence);
nlohmann::ordered_json mttf_json(const Mttf& mttf);
// "requested", "too_many_states" or "stiff_chain".
const char* monte_carlo_reason_code(MonteCarloReason reason);
// "too_many_cut_sets", "set_too_large", "model_too_large" or "stiff_chain".
const char* cut_sequence_limit_code(CutSequenceLimit limit);
nlohmann::ordered_json quantitative_json(const Quantitative& quantitative);
nlohmann::ordered_json tree_analysis_json(const TreeAnalysis& analysis);
nlohmann::ordered_json curve_point_json(const CurvePoint& point);
nlohmann::ordered_json curve_points_json(const std::vector<CurvePoint>& points);

std::string write_tree_analysis(const TreeAnalysis& analysis);
// The same text handed to `sink` in pieces of a few hundred KiB, for results
// too large to hold twice.
void write_tree_analysis(const TreeAnalysis& analysis, const std::function<void(std::string_view)>& sink);
std::string write_curve_point(const CurvePoint& point);
std::string write_curve_points(const std::vector<CurvePoint>& points);
std::string write_mttf(const Mttf& mttf);

}  // namespace kolve
