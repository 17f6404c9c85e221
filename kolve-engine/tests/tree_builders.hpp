// Small builders for trees in tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kolve/model.hpp"

namespace kolve::testing {

// The default k of 0 is for kinds that take no threshold; a Vote gate names its own, as in
// gate("T", GateKind::Vote, {"a", "a"}, 2).
inline Gate gate(std::string id, GateKind kind, std::vector<std::string> inputs, std::uint32_t k = 0) {
  return Gate{std::move(id), GateType::of(kind, k), std::move(inputs)};
}
// Passing {} as prob leaves the event without a probability, so ev("a", {}, 1.0) builds the same
// event as rated("a", 1.0).
inline BasicEvent ev(std::string id, std::optional<double> prob = 0.1, std::optional<double> rate = {},
                     std::optional<double> dormancy = {}) {
  return BasicEvent{std::move(id), prob, rate, dormancy};
}
// An event with a failure rate and no probability.
inline BasicEvent rated(std::string id, double rate, std::optional<double> dormancy = {}) {
  return BasicEvent{std::move(id), std::nullopt, rate, dormancy};
}
inline Tree make_tree(std::string top, std::vector<Gate> gates = {}, std::vector<BasicEvent> events = {},
                      std::vector<HouseEvent> houses = {}, std::optional<double> task_time = {}) {
  // Nothing is checked here, so tests can build broken trees on purpose.
  Tree t;
  t.top = std::move(top);
  t.gates = std::move(gates);
  t.events = std::move(events);
  t.houses = std::move(houses);
  t.task_time = task_time;
  return t;
}

}  // namespace kolve::testing
