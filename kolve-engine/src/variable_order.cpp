// A depth-first variable order over the tree with its house events folded.
#include "kolve/variable_order.hpp"

#include <algorithm>
#include <utility>

#include "kolve/compiled_tree.hpp"

namespace kolve {

namespace {

// The walk over the tree's compiled graph.
class Walk {
 public:
  Walk(const CompiledTree& graph, OrderRule rule)
      : rule_(rule),
        graph_(graph),
        inputs_(graph_.inputs),
        constant_(gate_constants(graph_)),
        visited_(graph_.gates, false),
        placed_(graph_.events, false) {
    order_gate_inputs_by_size();
  }

  std::vector<std::uint32_t> order() {
    visit(graph_.top);
    for (std::uint32_t i = 0; i < graph_.events; ++i)
      if (!placed_[i]) order_.push_back(i);
    return std::move(order_);
  }

 private:
  // Each gate's inputs as the walk takes them: its events first, in list
  // order, then its gates, smallest first (or by the rule largest first;
  // by the number of event inputs
  // below them, a shared one counted at every use; stable, so equal ones
  // keep list order). The smaller subtrees' variables then lie above the
  // larger ones, whose diagrams are joined last: on trees with shared
  // events and subtrees this gives diagrams of a half to a third the size.
  void order_gate_inputs_by_size() {
    std::vector<double> size(graph_.gates, -1.0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
    for (std::uint32_t root = 0; root < graph_.gates; ++root) {
      if (size[root] >= 0) continue;
      stack.assign(1, {root, begin(root)});
      size[root] = -2.0;  // on the stack; a valid tree has no cycle
      while (!stack.empty()) {
        auto& [gate, next] = stack.back();
        if (next < end(gate)) {
          const GraphNode in = inputs_[next++];
          if (graph_.is_gate(in) && size[graph_.gate_of(in)] == -1.0) {
            const std::uint32_t g = graph_.gate_of(in);
            size[g] = -2.0;
            stack.emplace_back(g, begin(g));
          }
          continue;
        }
        double total = 0;
        for (std::uint32_t i = begin(gate); i < end(gate); ++i) {
          const GraphNode in = inputs_[i];
          if (graph_.is_gate(in)) total += std::max(0.0, size[graph_.gate_of(in)]);
          else if (in < graph_.events) total += 1;
        }
        size[gate] = total;
        stack.pop_back();
      }
    }
    for (std::uint32_t g = 0; g < graph_.gates; ++g) {
      const auto first = inputs_.begin() + begin(g);
      const auto last = inputs_.begin() + end(g);
      const auto gates = std::stable_partition(first, last, [&](GraphNode n) { return !graph_.is_gate(n); });
      if (rule_ == OrderRule::LargestFirst)
        std::stable_sort(gates, last,
                         [&](GraphNode a, GraphNode b) { return size[graph_.gate_of(a)] > size[graph_.gate_of(b)]; });
      else
        std::stable_sort(gates, last,
                         [&](GraphNode a, GraphNode b) { return size[graph_.gate_of(a)] < size[graph_.gate_of(b)]; });
    }
  }

  std::uint32_t begin(std::uint32_t gate) const { return graph_.first_input[gate]; }
  std::uint32_t end(std::uint32_t gate) const { return graph_.first_input[gate + 1]; }

  // Whether house events fix the node's value.
  bool constant(GraphNode n) const {
    if (n == kGraphTrue || n == kGraphFalse) return true;
    return graph_.is_gate(n) && constant_[graph_.gate_of(n)] != GraphConstant::None;
  }

  void place(GraphNode n) {
    if (n < graph_.events && !placed_[n]) {
      placed_[n] = true;
      order_.push_back(n);
    }
  }

  // A gate's own events go above the gates below it. In a chain such as
  // or(or(or(..., c), b), a) the inner gate's variables would otherwise
  // all lie above `a`: every level would copy the whole chain below it
  // (quadratic in the depth, for the top and for each gate's own diagram),
  // where with `a` first each level adds one node above the rest. (The
  // inputs are ordered events first; the walk takes them from here.)
  void visit(GraphNode top) {
    if (!graph_.is_gate(top)) {
      place(top);
      return;
    }
    if (constant(top)) return;
    const std::uint32_t t = graph_.gate_of(top);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{t, begin(t)}};
    visited_[t] = true;
    while (!stack.empty()) {
      auto& [gate, next] = stack.back();
      if (next == end(gate)) {
        stack.pop_back();
        continue;
      }
      const GraphNode in = inputs_[next++];
      if (!graph_.is_gate(in)) {
        place(in);
      } else if (!visited_[graph_.gate_of(in)] && !constant(in)) {
        const std::uint32_t g = graph_.gate_of(in);
        visited_[g] = true;
        stack.emplace_back(g, begin(g));
      }
    }
  }

  OrderRule rule_;
  const CompiledTree& graph_;
  std::vector<GraphNode> inputs_;  // the gates' inputs in walk order
  std::vector<GraphConstant> constant_;
  std::vector<bool> visited_, placed_;
  std::vector<std::uint32_t> order_;
};

}  // namespace

std::vector<std::uint32_t> structural_event_order(const CompiledTree& graph, OrderRule rule) {
  return Walk(graph, rule).order();
}

std::vector<std::uint32_t> structural_event_order(const Tree& tree, OrderRule rule) {
  return structural_event_order(compile_tree(tree), rule);
}

Tree with_structural_event_order(const Tree& tree) { return with_event_order(tree, structural_event_order(tree)); }

Tree with_event_order(const Tree& tree, const std::vector<std::uint32_t>& order) {
  // A copy of the whole record, so that a field added to Tree later comes
  // along; only the events are put in the new order.
  Tree ordered = tree;
  for (std::size_t k = 0; k < order.size(); ++k) ordered.events[k] = tree.events[order[k]];
  return ordered;
}

CompiledTree with_event_order(const CompiledTree& graph, const std::vector<std::uint32_t>& order) {
  std::vector<GraphNode> position(graph.events);
  for (std::uint32_t k = 0; k < order.size(); ++k) position[order[k]] = k;
  CompiledTree ordered = graph;
  for (GraphNode& in : ordered.inputs)
    if (in < graph.events) in = position[in];
  if (ordered.top < graph.events) ordered.top = position[ordered.top];
  return ordered;
}

}  // namespace kolve
