// A depth-first variable order over the tree with its house events folded.
#include "kolve/variable_order.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kolve {

namespace {

enum class Constant : std::uint8_t { None, False, True };

// What an id names: the first event, gate and house with it (a valid tree
// has one of them); -1 where none.
struct Ref {
  std::int64_t event = -1;
  std::int64_t gate = -1;
  std::int8_t house = -1;  // the state, 0 or 1
};

class Walk {
 public:
  // Every id is hashed once, and every gate input resolved once.
  explicit Walk(const Tree& tree) : tree_(tree), placed_(tree.events.size(), false) {
    std::unordered_map<std::string_view, Ref> ids;
    ids.reserve(tree.events.size() + tree.gates.size() + tree.houses.size());
    for (std::size_t i = 0; i < tree.events.size(); ++i) {
      Ref& r = ids[tree.events[i].id];
      if (r.event < 0) r.event = static_cast<std::int64_t>(i);
    }
    for (std::size_t i = 0; i < tree.gates.size(); ++i) {
      Ref& r = ids[tree.gates[i].id];
      if (r.gate < 0) r.gate = static_cast<std::int64_t>(i);
    }
    for (const HouseEvent& h : tree.houses) {
      Ref& r = ids[h.id];
      if (r.house < 0) r.house = h.state ? 1 : 0;
    }
    std::size_t total = 0;
    for (const Gate& g : tree.gates) total += g.inputs.size();
    inputs_.reserve(total);
    first_input_.reserve(tree.gates.size() + 1);
    auto resolve = [&](const std::string& id) {
      auto it = ids.find(id);
      return it == ids.end() ? Ref{} : it->second;
    };
    for (const Gate& g : tree.gates) {
      first_input_.push_back(inputs_.size());
      for (const std::string& input : g.inputs) inputs_.push_back(resolve(input));
    }
    first_input_.push_back(inputs_.size());
    top_ = resolve(tree.top);
    constant_.assign(tree.gates.size(), Constant::None);
    folded_.assign(tree.gates.size(), false);
    visited_.assign(tree.gates.size(), false);
    order_gate_inputs_by_size();
  }

  std::vector<std::uint32_t> order() {
    visit(top_);
    for (std::uint32_t i = 0; i < tree_.events.size(); ++i)
      if (!placed_[i]) order_.push_back(i);
    return std::move(order_);
  }

 private:
  // Each gate's inputs as the walk takes them: its events first, in list
  // order, then its gates, smallest first (by the number of event inputs
  // below them, a shared one counted at every use; stable, so equal ones
  // keep list order). The smaller subtrees' variables then lie above the
  // larger ones, whose diagrams are joined last: on trees with shared
  // events and subtrees this gives diagrams of a half to a third the size.
  void order_gate_inputs_by_size() {
    std::vector<double> size(tree_.gates.size(), -1.0);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t root = 0; root < tree_.gates.size(); ++root) {
      if (size[root] >= 0) continue;
      stack.assign(1, {root, inputs_begin(root)});
      size[root] = -2.0;  // on the stack; a valid tree has no cycle
      while (!stack.empty()) {
        auto& [gate, next] = stack.back();
        if (next < inputs_end(gate)) {
          const Ref& r = inputs_[next++];
          if (r.gate >= 0 && size[static_cast<std::size_t>(r.gate)] == -1.0) {
            const auto g = static_cast<std::size_t>(r.gate);
            size[g] = -2.0;
            stack.emplace_back(g, inputs_begin(g));
          }
          continue;
        }
        double total = 0;
        for (std::size_t i = inputs_begin(gate); i < inputs_end(gate); ++i) {
          const Ref& r = inputs_[i];
          if (r.gate >= 0) total += std::max(0.0, size[static_cast<std::size_t>(r.gate)]);
          else if (r.event >= 0) total += 1;
        }
        size[gate] = total;
        stack.pop_back();
      }
    }
    for (std::size_t g = 0; g < tree_.gates.size(); ++g) {
      const auto begin = inputs_.begin() + static_cast<std::ptrdiff_t>(inputs_begin(g));
      const auto end = inputs_.begin() + static_cast<std::ptrdiff_t>(inputs_end(g));
      const auto gates = std::stable_partition(begin, end, [](const Ref& r) { return r.gate < 0; });
      std::stable_sort(gates, end, [&](const Ref& a, const Ref& b) {
        return size[static_cast<std::size_t>(a.gate)] < size[static_cast<std::size_t>(b.gate)];
      });
    }
  }

  std::size_t inputs_begin(std::size_t gate) const { return first_input_[gate]; }
  std::size_t inputs_end(std::size_t gate) const { return first_input_[gate + 1]; }

  // The constant value of a node, when house events fix it.
  Constant constant_of(const Ref& r) {
    if (r.house >= 0) return r.house ? Constant::True : Constant::False;
    if (r.gate < 0) return Constant::None;
    return fold(static_cast<std::size_t>(r.gate));
  }

  // Folds the constants below a gate once (iteratively, deepest first).
  Constant fold(std::size_t root) {
    if (folded_[root]) return constant_[root];
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, inputs_begin(root)}};
    while (!stack.empty()) {
      auto& [gate, next] = stack.back();
      if (next < inputs_end(gate)) {
        const Ref& r = inputs_[next++];
        if (r.gate >= 0 && !folded_[static_cast<std::size_t>(r.gate)]) {
          const auto g = static_cast<std::size_t>(r.gate);
          stack.emplace_back(g, inputs_begin(g));
        }
        continue;
      }
      constant_[gate] = fold_gate(gate);
      folded_[gate] = true;
      stack.pop_back();
    }
    return constant_[root];
  }

  Constant input_constant(const Ref& r) const {
    if (r.house >= 0) return r.house ? Constant::True : Constant::False;
    if (r.gate >= 0) return constant_[static_cast<std::size_t>(r.gate)];
    return Constant::None;
  }

  Constant fold_gate(std::size_t index) const {
    const Gate& gate = tree_.gates[index];
    std::size_t trues = 0, falses = 0;
    for (std::size_t i = inputs_begin(index); i < inputs_end(index); ++i) {
      const Constant c = input_constant(inputs_[i]);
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

  void place(const Ref& r) {
    if (r.event >= 0 && !placed_[static_cast<std::size_t>(r.event)]) {
      placed_[static_cast<std::size_t>(r.event)] = true;
      order_.push_back(static_cast<std::uint32_t>(r.event));
    }
  }

  void visit(const Ref& top) {
    if (top.gate < 0) {
      place(top);
      return;
    }
    if (constant_of(top) != Constant::None) return;
    const auto t = static_cast<std::size_t>(top.gate);
    std::vector<std::pair<std::size_t, std::size_t>> stack{{t, inputs_begin(t)}};
    enter(t);
    while (!stack.empty()) {
      auto& [gate, next] = stack.back();
      if (next == inputs_end(gate)) {
        stack.pop_back();
        continue;
      }
      const Ref& input = inputs_[next++];
      if (input.gate < 0) {
        place(input);
      } else if (!visited_[static_cast<std::size_t>(input.gate)] && constant_of(input) == Constant::None) {
        const auto g = static_cast<std::size_t>(input.gate);
        enter(g);
        stack.emplace_back(g, inputs_begin(g));
      }
    }
  }

  // A gate's own events go above the gates below it. In a chain such as
  // or(or(or(..., c), b), a) the inner gate's variables would otherwise
  // all lie above `a`: every level would copy the whole chain below it
  // (quadratic in the depth, for the top and for each gate's own diagram),
  // where with `a` first each level adds one node above the rest. (The
  // inputs are ordered events first; the walk takes them from here.)
  void enter(std::size_t gate) { visited_[gate] = true; }

  const Tree& tree_;
  std::vector<Ref> inputs_;              // the gates' inputs in list order
  std::vector<std::size_t> first_input_;  // gate -> its first input in inputs_
  Ref top_;
  std::vector<Constant> constant_;
  std::vector<bool> folded_, visited_, placed_;
  std::vector<std::uint32_t> order_;
};

}  // namespace

std::vector<std::uint32_t> structural_event_order(const Tree& tree) { return Walk(tree).order(); }

Tree with_structural_event_order(const Tree& tree) { return with_event_order(tree, structural_event_order(tree)); }

Tree with_event_order(const Tree& tree, const std::vector<std::uint32_t>& order) {
  // A copy of the whole record, so that a field added to Tree later comes
  // along; only the events are put in the new order.
  Tree ordered = tree;
  for (std::size_t k = 0; k < order.size(); ++k) ordered.events[k] = tree.events[order[k]];
  return ordered;
}

}  // namespace kolve
