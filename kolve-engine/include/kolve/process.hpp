// The derivation view: how the top probability of a tree comes about. For a
// static tree the event probabilities and the minimal cut sets with the
// exact BDD value beside the rare-event sum and the upper bound; for a
// dynamic tree the states and transitions of its Markov chain; otherwise the
// reason why no derivation can be shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/bdd.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

#include <nlohmann/json_fwd.hpp>

namespace kolve {

struct EventProbRow {
  std::string id;
  std::optional<double> rate;
  std::optional<double> prob_input;
  double q = 0.0;
  friend bool operator==(const EventProbRow&, const EventProbRow&) = default;
};

struct CutSetRow {
  std::vector<std::string> events;
  double probability = 0.0;
  double contribution = 0.0;
  friend bool operator==(const CutSetRow&, const CutSetRow&) = default;
};

struct StateRow {
  std::uint64_t index = 0;
  std::vector<std::string> failed_events;
  bool is_initial = false;
  bool is_top_failed = false;
  bool is_absorbing = false;
  friend bool operator==(const StateRow&, const StateRow&) = default;
};

struct TransitionRow {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::string event;
  double rate = 0.0;
  friend bool operator==(const TransitionRow&, const TransitionRow&) = default;
};

struct LevelRow {
  std::uint64_t failed_count = 0;
  std::uint64_t states = 0;
  std::uint64_t top_failed_states = 0;
  std::uint64_t out_transitions = 0;
  friend bool operator==(const LevelRow&, const LevelRow&) = default;
};

struct StaticProcessView {
  std::vector<EventProbRow> event_probs;
  std::vector<CutSetRow> cut_sets;
  std::optional<double> task_time;
  double top_exact = 0.0;
  double top_rare_event = 0.0;
  double top_upper_bound = 0.0;
  Mttf mttf;
  std::string method;
  friend bool operator==(const StaticProcessView&, const StaticProcessView&) = default;
};

struct DynamicProcessView {
  std::vector<StateRow> states;
  std::vector<TransitionRow> transitions;
  double lambda = 0.0;
  double task_time = 0.0;
  double top_probability = 0.0;
  Mttf mttf;
  std::uint64_t total_states = 0;
  bool truncated = false;
  std::vector<LevelRow> levels;
  std::string method;
  friend bool operator==(const DynamicProcessView&, const DynamicProcessView&) = default;
};

// `code` names the cause for callers that word it their own way:
// "monte_carlo", "missing_prob", "too_many_cut_sets", "too_many_states",
// "stiff_chain" or "too_many_states_exact"; `reason` is the engine's text.
struct ProcessNotAvailable {
  std::string reason;
  std::string code;
  friend bool operator==(const ProcessNotAvailable&, const ProcessNotAvailable&) = default;
};

struct ProcessView {
  std::variant<StaticProcessView, DynamicProcessView, ProcessNotAvailable> view;
  friend bool operator==(const ProcessView&, const ProcessView&) = default;
};

inline constexpr std::size_t kProcessStateCap = 500;
inline constexpr std::uint64_t kMaxProcessCutSets = 100000;
inline constexpr const char* kStaticProcessMethod = "BDD 精确 + 割集近似对照";
inline constexpr const char* kDynamicProcessMethod = "整树 CTMC + uniformization（Fox-Glynn）";
inline constexpr const char* kProcessMonteCarloDynamic =
    "本次采用蒙特卡洛（轨迹采样）求解，无解析 CTMC 过程；切换到精确/自动求解可查看。";
inline constexpr const char* kProcessMonteCarloStatic =
    "本次采用蒙特卡洛（轨迹采样）求解，无解析割集推导；切换到精确/自动求解可查看。";
inline constexpr const char* kProcessMissingProb = "有基本事件未设概率，无法求解";
inline constexpr const char* kProcessTooManyStates = "状态过多，改用蒙特卡洛近似，无解析过程";
// A chain too stiff for uniformization, under the automatic method (whose
// tree analysis and curve turn to Monte Carlo).
inline constexpr const char* kProcessStiffChain = "马尔可夫链均匀化所需步数过多，改用蒙特卡洛近似，无解析过程";
// Under exact, which never falls back to Monte Carlo.
inline constexpr const char* kProcessTooManyStatesExact = "状态过多，无法展示解析过程";

// Both take a validated tree with its graph (checked_tree.hpp).

// The dynamic view with at most `cap` states listed; nullopt when the chain
// has too many states (or spare gates); [missing_task_time] without a usable
// task time; errors of the exact measures unchanged.
EngineResult<std::optional<DynamicProcessView>> ctmc_process_view(const Tree& tree, const CompiledTree& graph,
                                                                  std::size_t cap);

// The upper bound 1 - prod(1 - P(K)) over the cut sets' probabilities, never
// above their sum `rare_event_sum`.
double min_cut_upper_bound(const std::vector<double>& probabilities, double rare_event_sum);

// The static view of a static tree whose events all have a probability, or
// the too-many-cut-sets reason.
ProcessView static_process_view(const Tree& tree, const CompiledTree& graph, NodeBudget* budget = nullptr);

// {"kind":"static"|"dynamic"|"not_available", ...the variant's fields}.
nlohmann::ordered_json process_view_json(const ProcessView& view);
std::string write_process_view(const ProcessView& view);

}  // namespace kolve
