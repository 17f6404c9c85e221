// The analysis input: a fault tree in flat form with its analysis settings,
// its JSON reader, and the validation every engine entry runs first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kolve {

// Gate kinds; the codes are the declaration order.
enum class GateKind : std::uint8_t { And = 0, Or, Vote, Inhibit, Pand, Spare, Seq, Fdep };

struct GateType {
  GateKind kind = GateKind::And;
  std::uint32_t k = 0;  // threshold; meaningful for Vote only

  static GateType of(GateKind kind, std::uint32_t k = 0) { return GateType{kind, k}; }
  bool is_dynamic() const { return kind >= GateKind::Pand; }
  friend bool operator==(const GateType&, const GateType&) = default;
};

// The JSON name of a gate kind ("and", "or", "vote", ...).
std::string_view gate_kind_name(GateKind kind);

struct Gate {
  std::string id;
  GateType gate;
  std::vector<std::string> inputs;
  friend bool operator==(const Gate&, const Gate&) = default;
};

struct BasicEvent {
  std::string id;
  std::optional<double> prob;
  std::optional<double> rate;
  std::optional<double> dormancy;
  friend bool operator==(const BasicEvent&, const BasicEvent&) = default;
};

struct HouseEvent {
  std::string id;
  bool state = false;
  friend bool operator==(const HouseEvent&, const HouseEvent&) = default;
};

enum class SolveMethod : std::uint8_t { Auto = 0, Exact = 1, MonteCarlo = 2 };

struct Tree {
  std::string top;
  std::vector<Gate> gates;
  std::vector<BasicEvent> events;  // position = event index everywhere in the engine
  std::vector<HouseEvent> houses;
  std::optional<double> task_time;
  std::optional<std::uint32_t> mc_trials;
  std::optional<SolveMethod> solve_method;
  friend bool operator==(const Tree&, const Tree&) = default;
};

// True when any gate (reachable or not) is pand, spare, seq or fdep.
bool is_dynamic(const Tree& tree);

// The dual of a static tree (and<->or, inhibit->or, vote k -> n-k+1, house
// states negated); its minimal cut sets are the tree's minimal path sets.
// Throws InternalError on a dynamic gate.
Tree dual_tree(const Tree& tree);

// ---------------------------------------------------------------- reading

// Either the tree, or the reader's message naming the problem.
using TreeReadResult = std::variant<Tree, std::string>;

// Reads the object or the array form of a Tree from a parsed JSON value.
TreeReadResult read_tree(const nlohmann::json& value);
// Parses JSON text and reads it (a parse failure is a read failure).
TreeReadResult read_tree_text(std::string_view text);

// The JSON object form of a tree (as the web interface sends it).
nlohmann::ordered_json tree_to_json(const Tree& tree);

// ------------------------------------------------------------- validation

enum class ValidationErrorKind : std::uint8_t {
  DuplicateId = 0,
  TopNotGate,
  UnknownRef,
  EmptyGate,
  VoteKOutOfRange,
  InhibitArity,
  Cycle,
  ProbOutOfRange,
  TooDeep,
  TooManyCutSets,
  MissingTaskTime,
  TooManyStates,
  SpareArity,
  DormancyOutOfRange,
  SeqArity,
  FdepArity,
  SpareInputNotBasic,
};

// One defect of a tree. Which fields are meaningful depends on the kind:
//   duplicate_id, empty_gate, vote_k_out_of_range, inhibit_arity,
//   prob_out_of_range, spare_arity, dormancy_out_of_range, seq_arity,
//   fdep_arity: id
//   unknown_ref: from, to        spare_input_not_basic: gate, input
//   cycle: at                    too_deep: limit
//   too_many_cut_sets: count
//   too_many_states: count, state_limit (which limit) and limit (its value)
//   top_not_gate, missing_task_time: nothing
// The Markov limit a too_many_states refusal hit: the states explored, or the
// events, priority-AND gates, spare gates or standbys of one spare gate of the
// tree, each bounded by one word of the state.
enum class StateLimit : std::uint8_t { None, States, Events, Pands, Spares, Standbys };

// The JSON name of a limit ("states", "events", "pands", "spares", "standbys").
std::string_view state_limit_name(StateLimit limit);

struct ValidationError {
  ValidationErrorKind kind = ValidationErrorKind::TopNotGate;
  std::string id;
  std::string from;
  std::string to;
  std::string at;
  std::string gate;
  std::string input;
  std::uint32_t limit = 0;
  std::uint64_t count = 0;
  StateLimit state_limit = StateLimit::None;

  static ValidationError duplicate_id(std::string id);
  static ValidationError top_not_gate();
  static ValidationError unknown_ref(std::string from, std::string to);
  static ValidationError empty_gate(std::string id);
  static ValidationError vote_k_out_of_range(std::string id);
  static ValidationError inhibit_arity(std::string id);
  static ValidationError cycle(std::string at);
  static ValidationError prob_out_of_range(std::string id);
  static ValidationError too_deep(std::uint32_t limit);
  static ValidationError too_many_cut_sets(std::uint64_t count);
  static ValidationError missing_task_time();
  static ValidationError too_many_states(StateLimit what, std::uint64_t count);
  static ValidationError spare_arity(std::string id);
  static ValidationError dormancy_out_of_range(std::string id);
  static ValidationError seq_arity(std::string id);
  static ValidationError fdep_arity(std::string id);
  static ValidationError spare_input_not_basic(std::string gate, std::string input);

  friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

using ValidationErrors = std::vector<ValidationError>;

// The JSON name of a kind ("duplicate_id", ...).
std::string_view validation_error_kind_name(ValidationErrorKind kind);

// Depth above which a tree is rejected with too_deep.
inline constexpr std::uint32_t kMaxGateDepth = 2000;

// Every defect of the tree, in the order the checks find them; empty = valid.
ValidationErrors validate(const Tree& tree);

// One JSON object tagged by `kind` with that kind's fields.
nlohmann::ordered_json validation_error_json(const ValidationError& error);
std::string write_validation_error(const ValidationError& error);
// The JSON array of the errors, in list order (the rejection of a command).
std::string write_validation_errors(const ValidationErrors& errors);

}  // namespace kolve
