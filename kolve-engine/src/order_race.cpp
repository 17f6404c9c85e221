// race_orders: the top built in several variable orders in turn, with a
// doubling step allowance; the first to finish is kept.
#include "kolve/order_race.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "kolve/engine_error.hpp"
#include "kolve/static_analysis.hpp"
#include "kolve/variable_order.hpp"

namespace kolve {

namespace {

std::vector<std::string> event_ids(const Tree& tree) {
  std::vector<std::string> ids;
  ids.reserve(tree.events.size());
  for (const BasicEvent& e : tree.events) ids.push_back(e.id);
  return ids;
}

}  // namespace

OrderedDiagram::OrderedDiagram(const Tree& source, const CompiledTree& source_graph,
                               std::vector<std::uint32_t> event_order, const EngineSettings& settings,
                               std::size_t size_hint)
    : order(std::move(event_order)),
      tree(with_event_order(source, order)),
      graph(with_event_order(source_graph, order)),
      budget(node_budget(settings)),
      bdd{std::make_unique<BddManager>(&budget, size_hint), kFalse, event_ids(tree)},
      q(event_probabilities_if_given(tree)),
      builder(graph, *bdd.manager, q ? &*q : nullptr, BuildCollection{true}) {}

std::unique_ptr<OrderedDiagram> race_orders(const Tree& tree, const CompiledTree& graph,
                                            std::vector<std::uint32_t> first_order, const EngineSettings& settings,
                                            RaceSteps steps) {
  const std::uint64_t whole = settings.max_bdd_steps;
  struct Entrant {
    std::unique_ptr<OrderedDiagram> diagram;
    std::exception_ptr failure;  // set once it passed a budget
  };
  std::vector<Entrant> entrants;
  entrants.push_back(
      {std::make_unique<OrderedDiagram>(tree, graph, std::move(first_order), settings, graph.size()), nullptr});
  // Builds an entrant up to `allowance` steps in all; true when its top is
  // built.
  const auto advance = [&](Entrant& e, std::uint64_t allowance) {
    if (e.failure) return false;
    OrderedDiagram& d = *e.diagram;
    d.budget.step_limit = std::min(allowance, whole);
    try {
      d.bdd.root = d.builder.build_top();
      d.budget.step_limit = whole;
      return true;
    } catch (const WorkBudgetExceeded&) {
      if (allowance >= whole) e.failure = std::current_exception();
    } catch (const NodeBudgetExceeded&) {
      e.failure = std::current_exception();
    }
    if (e.failure) {
      e.diagram.reset();  // its memory back at once
    } else {
      // Paused while the others run: its unique table is made again when it
      // resumes (its cache is kept, so its steps are what they were).
      d.bdd.manager->release_unique_table();
    }
    return false;
  };
  for (std::uint64_t allowance = steps.first;; allowance *= 2) {
    if (allowance == steps.first * 2 && !entrants.front().failure) {
      // The other joins with tables of the size it grows to, as it
      // mostly drops out; where both rules give the same order there is
      // nothing to race.
      std::vector<std::uint32_t> second = structural_event_order(graph, OrderRule::LargestFirst);
      if (second != entrants.front().diagram->order)
        entrants.push_back({std::make_unique<OrderedDiagram>(tree, graph, std::move(second), settings, 0), nullptr});
    }
    for (Entrant& e : entrants)
      if (advance(e, allowance)) return std::move(e.diagram);
    if (std::all_of(entrants.begin(), entrants.end(), [](const Entrant& e) { return e.failure != nullptr; }))
      std::rethrow_exception(entrants.front().failure);
    if (allowance >= steps.last || allowance >= whole) break;
  }
  // None finished within the race: the first one alive goes on alone with
  // the whole budget, the others dropped unfinished (their memory first).
  const auto alive = std::find_if(entrants.begin(), entrants.end(), [](const Entrant& e) { return !e.failure; });
  for (auto it = entrants.begin(); it != entrants.end(); ++it)
    if (it != alive) it->diagram.reset();
  if (advance(*alive, whole)) return std::move(alive->diagram);
  std::rethrow_exception(entrants.front().failure ? entrants.front().failure : alive->failure);
}

}  // namespace kolve
