// A depth-first variable order over the tree with its house events folded.
#include "kolve/variable_order.hpp"

#include <string_view>
#include <unordered_map>

namespace kolve {

namespace {

enum class Constant : std::uint8_t { None, False, True };

class Walk {
 public:
  explicit Walk(const Tree& tree) : tree_(tree), placed_(tree.events.size(), false) {
    for (std::size_t i = 0; i < tree.events.size(); ++i)
      event_index_.try_emplace(tree.events[i].id, static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < tree.gates.size(); ++i) gate_index_.try_emplace(tree.gates[i].id, i);
    for (const HouseEvent& h : tree.houses) house_.try_emplace(h.id, h.state);
    constant_.assign(tree.gates.size(), Constant::None);
    folded_.assign(tree.gates.size(), false);
    visited_.assign(tree.gates.size(), false);
  }

  std::vector<std::uint32_t> order() {
    visit(tree_.top);
    for (std::uint32_t i = 0; i < tree_.events.size(); ++i)
      if (!placed_[i]) order_.push_back(i);
    return std::move(order_);
  }

 private:
  // The constant value of a node, when house events fix it.
  Constant constant_of(std::string_view id) {
    if (auto h = house_.find(id); h != house_.end()) return h->second ? Constant::True : Constant::False;
    auto g = gate_index_.find(id);
    if (g == gate_index_.end()) return Constant::None;
    return fold(g->second);
  }

  // Folds the constants below a gate once (iteratively, deepest first).
  Constant fold(std::size_t root) {
    if (folded_[root]) return constant_[root];
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
      auto& [gate, next] = stack.back();
      const std::vector<std::string>& inputs = tree_.gates[gate].inputs;
      if (next < inputs.size()) {
        auto g = gate_index_.find(inputs[next++]);
        if (g != gate_index_.end() && !folded_[g->second]) stack.emplace_back(g->second, 0);
        continue;
      }
      constant_[gate] = fold_gate(tree_.gates[gate]);
      folded_[gate] = true;
      stack.pop_back();
    }
    return constant_[root];
  }

  Constant input_constant(const std::string& id) const {
    if (auto h = house_.find(id); h != house_.end()) return h->second ? Constant::True : Constant::False;
    if (auto g = gate_index_.find(id); g != gate_index_.end()) return constant_[g->second];
    return Constant::None;
  }

  Constant fold_gate(const Gate& gate) const {
    std::size_t trues = 0, falses = 0;
    for (const std::string& input : gate.inputs) {
      const Constant c = input_constant(input);
      trues += c == Constant::True;
      falses += c == Constant::False;
    }
    const std::size_t n = gate.inputs.size();
    switch (gate.gate.kind) {
      case GateKind::And:
      case GateKind::Inhibit:
        if (falses > 0) return Constant::False;
        return trues == n ? Constant::True : Constant::None;
      case GateKind::Or:
        if (trues > 0) return Constant::True;
        return falses == n ? Constant::False : Constant::None;
      case GateKind::Vote:
        if (trues >= gate.gate.k) return Constant::True;
        if (n - falses < gate.gate.k) return Constant::False;
        return Constant::None;
      default: return Constant::None;
    }
  }

  void place(std::string_view id) {
    if (auto e = event_index_.find(id); e != event_index_.end() && !placed_[e->second]) {
      placed_[e->second] = true;
      order_.push_back(e->second);
    }
  }

  void visit(std::string_view top) {
    auto t = gate_index_.find(top);
    if (t == gate_index_.end()) {
      place(top);
      return;
    }
    if (constant_of(top) != Constant::None) return;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{t->second, 0}};
    visited_[t->second] = true;
    while (!stack.empty()) {
      auto& [gate, next] = stack.back();
      const std::vector<std::string>& inputs = tree_.gates[gate].inputs;
      if (next == inputs.size()) {
        stack.pop_back();
        continue;
      }
      const std::string& input = inputs[next++];
      auto g = gate_index_.find(input);
      if (g == gate_index_.end()) {
        place(input);
      } else if (!visited_[g->second] && constant_of(input) == Constant::None) {
        visited_[g->second] = true;
        stack.emplace_back(g->second, 0);
      }
    }
  }

  const Tree& tree_;
  std::unordered_map<std::string_view, std::uint32_t> event_index_;
  std::unordered_map<std::string_view, std::size_t> gate_index_;
  std::unordered_map<std::string_view, bool> house_;
  std::vector<Constant> constant_;
  std::vector<bool> folded_, visited_, placed_;
  std::vector<std::uint32_t> order_;
};

}  // namespace

std::vector<std::uint32_t> structural_event_order(const Tree& tree) { return Walk(tree).order(); }

Tree with_structural_event_order(const Tree& tree) { return with_event_order(tree, structural_event_order(tree)); }

Tree with_event_order(const Tree& tree, const std::vector<std::uint32_t>& order) {
  Tree ordered;
  ordered.top = tree.top;
  ordered.gates = tree.gates;
  ordered.houses = tree.houses;
  ordered.task_time = tree.task_time;
  ordered.mc_trials = tree.mc_trials;
  ordered.solve_method = tree.solve_method;
  ordered.events.reserve(tree.events.size());
  for (std::uint32_t i : order) ordered.events.push_back(tree.events[i]);
  return ordered;
}

}  // namespace kolve
