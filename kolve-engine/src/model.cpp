// Names of the model's enumerations, the dynamic-tree test and the dual tree.
#include "kolve/model.hpp"

#include <limits>

#include "kolve/engine_error.hpp"

namespace kolve {

// These spellings are also the file format: read_gate_kind matches against them and tree_to_json
// writes them, so changing one changes which trees can be read.
std::string_view gate_kind_name(GateKind kind) {
  switch (kind) {
    case GateKind::And: return "and";
    case GateKind::Or: return "or";
    case GateKind::Vote: return "vote";
    case GateKind::Inhibit: return "inhibit";
    case GateKind::Pand: return "pand";
    case GateKind::Spare: return "spare";
    case GateKind::Seq: return "seq";
    case GateKind::Fdep: return "fdep";
  }
  return "and";
}

bool is_dynamic(const Tree& tree) {
  for (const Gate& gate : tree.gates) {
    if (gate.gate.is_dynamic()) return true;
  }
  return false;
}

// Builds the tree of f^D(x) = not f(not x). Ids, inputs and their order stay, and events are
// copied with their own probabilities, not complemented ones; a caller has to allow for that.
Tree dual_tree(const Tree& tree) {
  Tree dual;
  dual.top = tree.top;
  dual.gates.reserve(tree.gates.size());
  for (const Gate& gate : tree.gates) {
    Gate flipped{gate.id, gate.gate, gate.inputs};
    switch (gate.gate.kind) {
      case GateKind::And: flipped.gate = GateType::of(GateKind::Or); break;
      case GateKind::Or: flipped.gate = GateType::of(GateKind::And); break;
      case GateKind::Inhibit: flipped.gate = GateType::of(GateKind::Or); break;
      case GateKind::Vote: {
        const auto n = static_cast<std::uint32_t>(gate.inputs.size());
        const std::uint32_t k = gate.gate.k;
        // At least k of n becomes at least n - k + 1 of n: 2 of 3 stays 2, 3 of 3 becomes 1. The
        // guards keep the unsigned arithmetic from wrapping, so k above n yields 1.
        const std::uint32_t rest = n > k ? n - k : 0;
        const std::uint32_t dual_k = rest == std::numeric_limits<std::uint32_t>::max() ? rest : rest + 1;
        flipped.gate = GateType::of(GateKind::Vote, dual_k);
        break;
      }
      // Dynamic gates throw instead of being copied, so trees that hold them must be kept away
      // from this function.
      case GateKind::Pand: throw InternalError("PAND 门由 markov 求解，不进静态对偶");
      case GateKind::Spare: throw InternalError("SPARE 门由 markov 求解，不进静态对偶");
      case GateKind::Seq:
      case GateKind::Fdep: throw InternalError("SEQ/FDEP 由 markov 求解，不进静态对偶");
    }
    dual.gates.push_back(std::move(flipped));
  }
  dual.events = tree.events;
  dual.houses.reserve(tree.houses.size());
  // A house event is a constant, so not f(not x) inverts it here.
  for (const HouseEvent& house : tree.houses) dual.houses.push_back(HouseEvent{house.id, !house.state});
  dual.task_time = tree.task_time;
  dual.mc_trials = tree.mc_trials;
  dual.solve_method = tree.solve_method;
  return dual;
}

NodeBudgetExceeded::NodeBudgetExceeded(std::uint64_t budget_)
    : std::runtime_error("BDD 节点数超过上限（" + std::to_string(budget_) + "），树的规模过大，无法精确求解"),
      budget(budget_) {}

WorkBudgetExceeded::WorkBudgetExceeded(std::uint64_t budget_)
    : std::runtime_error("BDD 运算步数超过上限（" + std::to_string(budget_) + "），树的规模过大，无法精确求解"),
      budget(budget_) {}

}  // namespace kolve
