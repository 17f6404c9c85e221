// The three entries of the analysis engine. Each takes the tree by read-only
// reference, validates it first and answers with exactly one of: its result,
// the non-empty list of ValidationError that stopped it, or an EngineFailure
// (a text for the user: node budget exceeded, out of memory, internal error).
// No entry throws; none keeps state between calls; calls may run at once on
// different threads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kolve/analysis_limits.hpp"
#include "kolve/engine_error.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

// A failure that is no defect of the tree; `message` is shown to the user.
struct EngineFailure {
  std::string message;
  // A Markov chain was refused as too stiff for uniformization (rate x time
  // past the bound); the automatic method then turns to Monte Carlo.
  bool stiff_chain = false;
  FailureCode code = FailureCode::none;
  friend bool operator==(const EngineFailure&, const EngineFailure&) = default;
};

// Either the value, a non-empty list of ValidationError, or an EngineFailure.
template <class T>
class EngineResult {
 public:
  EngineResult(T value) : outcome_(std::move(value)) {}
  EngineResult(ValidationErrors errors) : outcome_(std::move(errors)) {}
  EngineResult(EngineFailure failure) : outcome_(std::move(failure)) {}

  bool has_value() const { return std::holds_alternative<T>(outcome_); }
  bool has_validation_errors() const { return std::holds_alternative<ValidationErrors>(outcome_); }
  bool has_failure() const { return std::holds_alternative<EngineFailure>(outcome_); }

  // Each accessor requires the matching has_*().
  const T& value() const& { return std::get<T>(outcome_); }
  T&& value() && { return std::get<T>(std::move(outcome_)); }
  const ValidationErrors& validation_errors() const { return std::get<ValidationErrors>(outcome_); }
  const EngineFailure& failure() const { return std::get<EngineFailure>(outcome_); }

  const std::variant<T, ValidationErrors, EngineFailure>& outcome() const { return outcome_; }

 private:
  std::variant<T, ValidationErrors, EngineFailure> outcome_;
};

// Limits of one analysis that are settings rather than rules of the method.
struct EngineSettings {
  // Upper bound on the nodes of all BDD managers of one analysis; past it the
  // analysis answers with an EngineFailure. Each node costs 36 to 60 bytes
  // with its tables, so the default allows about 2.5 to 4 GiB.
  std::uint64_t max_bdd_nodes = std::uint64_t{64} << 20;
  // Upper bound on the diagram steps of one analysis (NodeBudget); past it
  // the analysis answers with an EngineFailure. The default is about half a
  // minute of work on an ordinary desktop machine where the diagram is
  // large (a few million steps a second; bench/HISTORY.md), and over ten
  // times the steps of the largest trees of the benchmarks.
  std::uint64_t max_bdd_steps = kDefaultBddSteps;
  // Set from another thread to stop the analysis; it then answers with the
  // failure "计算已取消", code cancelled. Null: the analysis runs to its end.
  const CancelFlag* cancel = nullptr;

  static constexpr std::uint64_t kDefaultBddSteps = std::uint64_t{32} << 20;
};

// Minimal cut and path sets, probabilities, importance, node probabilities
// and MTTF of the tree (static trees on the BDD road; dynamic trees and
// Monte Carlo on their own roads).
EngineResult<TreeAnalysis> analyze_tree_engine(const Tree& tree, const EngineSettings& settings = {});

// The unreliability curve F(t) with its density at T*i/n, i = 0..n.
EngineResult<std::vector<CurvePoint>> analyze_curve_engine(const Tree& tree, std::uint64_t num_points,
                                                           const EngineSettings& settings = {});

// The derivation view; ProcessView is defined with its writer in kolve/process.hpp.
struct ProcessView;
EngineResult<ProcessView> analyze_process_engine(const Tree& tree, const EngineSettings& settings = {});

// The JSON array of the errors (the rejection of a command), or the failure:
// its text as a JSON string, or {"code", "message"} when it carries a code.
// What a command answers when there is no value.
std::string write_engine_rejection(const ValidationErrors& errors);
std::string write_engine_rejection(const EngineFailure& failure);

}  // namespace kolve
