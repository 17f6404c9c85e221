// The Markov model of a dynamic tree: failure logic, transition rule, state
// exploration, and the exact dynamic measures built on the chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/compiled_tree.hpp"
#include "kolve/markov_chain.hpp"
#include "kolve/model.hpp"
#include "kolve/results.hpp"

namespace kolve {

// Limits of the 64-bit state words; explore_states refuses trees beyond them
// with too_many_states.
inline constexpr std::size_t kMaxMarkovEvents = 64;
inline constexpr std::size_t kMaxMarkovPands = 64;
inline constexpr std::size_t kMaxMarkovSpares = 16;
inline constexpr std::size_t kMaxStandbysPerSpare = 14;
inline constexpr std::size_t kMaxMarkovStates = 4096;
inline constexpr std::uint64_t kSpareFailedSlot = 15;

// A node of the compiled graph as the chain reads it: an event, a gate, or
// a constant (a house event, or an id that names nothing, which is false).
struct NodeRef {
  enum class Kind : std::uint8_t { Event, Constant, Gate };
  Kind kind = Kind::Constant;
  std::uint32_t index = 0;  // event index, gate position, or the constant's value (0 or 1)
};

struct SpareGate {
  std::uint32_t primary = 0;
  std::vector<std::uint32_t> standbys;
};

// A functional dependency: when the trigger (any node) is failed, every
// dependent event fails with it.
struct FdepLink {
  NodeRef trigger;
  std::uint64_t dependents = 0;
};

// A gate with its inputs resolved, for bottom-up evaluation.
struct CompiledGate {
  GateKind kind = GateKind::And;
  std::uint32_t k = 0;
  std::vector<NodeRef> inputs;
  int pand_bit = -1;        // Pand only
  int spare_position = -1;  // Spare only
};

// The chain's reading of the tree's compiled graph; the tree supplies only
// the events' numbers.
struct MarkovModel {
  const Tree* tree = nullptr;
  std::vector<SpareGate> spares;  // one per spare gate with an event input, in gate order
  std::vector<bool> is_standby;
  std::vector<FdepLink> fdeps;
  // Per event: the events that must have failed before it may fail (the union
  // over every seq gate, never the event itself). 0 = no constraint.
  std::vector<std::uint64_t> seq_predecessors;

  std::vector<CompiledGate> gates;        // parallel to tree->gates
  std::vector<std::uint32_t> eval_order;  // gate positions, inputs before users
  std::vector<std::uint32_t> pand_gates;  // positions of pand gates, in gate order
  NodeRef top;
  std::size_t largest_standby_count = 0;  // of any spare gate
};

// The model of a validated tree on its graph (checked_tree.hpp). The tree
// must outlive the model; the graph need not.
MarkovModel markov_model(const Tree& tree, const CompiledTree& graph);

// The chain's reading of a graph node.
NodeRef node_ref(const CompiledTree& graph, GraphNode node);

// Failure of every gate in a state, indexed by gate position, evaluated
// bottom-up once per state.
std::vector<std::uint8_t> gate_values(const MarkovModel& model, const MarkovState& state);

bool node_failed(const MarkovModel& model, NodeRef node, const MarkovState& state,
                 const std::vector<std::uint8_t>& values);

bool is_failed(const MarkovModel& model, NodeRef node, std::uint64_t failed, std::uint64_t pand_order,
               std::uint64_t spare_slots);

std::uint32_t count_failed_inputs(const MarkovModel& model, const std::vector<NodeRef>& inputs, std::uint64_t failed,
                                  std::uint64_t pand_order, std::uint64_t spare_slots);

struct EventRate {
  std::uint32_t event = 0;
  double rate = 0.0;
};

// Events that can fail, in event order, with their base rates; a
// probability-only event gets the rate that reaches its probability at t.
std::vector<EventRate> failure_rates(const std::vector<BasicEvent>& events, double t);

double effective_rate(const MarkovModel& model, std::uint32_t event, double base_rate, std::uint64_t spare_slots);

std::uint64_t initial_failed_set(const MarkovModel& model);

// Closure of `failed` under the fdep links; triggers are evaluated with
// is_failed on the given words.
std::uint64_t close_fdeps(const MarkovModel& model, std::uint64_t failed, std::uint64_t pand_order,
                          std::uint64_t spare_slots);

std::uint64_t settle_spares(const MarkovModel& model, std::uint64_t failed, std::uint64_t spare_slots);

// The state reached from `before` once `failed` (before's failed set plus the
// failing events) has been closed under the fdeps, the spare gates have
// switched and the pand order is updated, repeated until nothing changes.
// `top_failed`, when given, receives whether the top fails in that state.
MarkovState complete_transition(const MarkovModel& model, const MarkovState& before, std::uint64_t failed,
                                bool* top_failed = nullptr);

MarkovState initial_state(const MarkovModel& model, bool* top_failed = nullptr);

// One transition out of a state: the failing event, its effective rate and
// the state it leads to.
struct OutgoingTransition {
  std::uint32_t event = 0;
  double rate = 0.0;
  MarkovState to;
  bool top_failed = false;
};

// The transitions out of `state`, in the order of `rates` (from
// failure_rates): events already failed, waiting for a seq predecessor, or
// with an effective rate of 0 have none. `out` is cleared first. Exploration,
// trajectories and sequence searches all step with this.
void outgoing_transitions(const MarkovModel& model, const std::vector<EventRate>& rates, const MarkovState& state,
                          std::vector<OutgoingTransition>& out);

// Why the model does not fit the state words, or nothing.
std::optional<ValidationError> markov_model_refusal(const MarkovModel& model);

// Breadth-first exploration; too_many_states past 4096 states or when the
// model does not fit the words.
std::variant<StateSpace, ValidationError> explore_states(const MarkovModel& model, double t, bool stop_at_top_failed);

// ------------------------------------------------------------ measures
// Each takes a validated tree with its graph and returns its value, a
// one-entry error list (missing_task_time,
// too_many_states), or an EngineFailure when uniformization would need an
// unbounded number of steps. None throws for such a tree.

EngineResult<double> ctmc_top_probability(const Tree& tree, const CompiledTree& graph);
EngineResult<std::vector<NodeProbability>> ctmc_node_probabilities(const Tree& tree, const CompiledTree& graph);
EngineResult<CurveSeries> ctmc_curve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times);
EngineResult<Mttf> ctmc_mttf(const Tree& tree, const CompiledTree& graph);

// What a curve solution cost, for benchmarks.
struct CtmcCurveStats {
  std::size_t states = 0;
  std::size_t transitions = 0;
  std::uint64_t steps = 0;
};
EngineResult<CurveSeries> ctmc_curve(const Tree& tree, const CompiledTree& graph, const std::vector<double>& times,
                                     CtmcCurveStats* stats);

// Expected time from the initial state (which must not be top-failed) to the
// first top-failed state: Gaussian elimination with partial pivoting on the
// transient states; infinite when some reachable state cannot leave.
Mttf mean_time_to_top_failure(const StateSpace& space);

// Whether an error list holds too_many_states (the automatic method then
// falls back to Monte Carlo).
bool holds_too_many_states(const ValidationErrors& errors);
// Whether a measure of the chain refused the tree in a way the automatic
// method answers with Monte Carlo: too many states, or a chain too stiff for
// uniformization.
template <class T>
bool markov_refused_for_monte_carlo(const EngineResult<T>& result);

}  // namespace kolve
