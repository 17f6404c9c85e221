// Seeded random static trees for the cross-checks: and/or/vote/inhibit
// gates, shared subtrees, repeated inputs and house events.
#pragma once

#include <algorithm>
#include <random>
#include <string>

#include "kolve/model.hpp"

namespace kolve::testing {

struct RandomTreeShape {
  int events = 8;
  int gates = 6;
  int houses = 1;
  int max_inputs = 4;
  bool repeated_inputs = true;  // a gate may list one input twice
};

inline Tree random_static_tree(std::uint64_t seed, const RandomTreeShape& shape) {
  std::mt19937_64 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Tree t;
  for (int i = 0; i < shape.events; ++i) {
    BasicEvent e;
    e.id = "E" + std::to_string(i);
    e.prob = std::uniform_real_distribution<double>(0.001, 0.6)(rng);
    t.events.push_back(e);
  }
  // Shuffle the event order so that it differs from the id order.
  std::shuffle(t.events.begin(), t.events.end(), rng);
  for (int i = 0; i < shape.houses; ++i) t.houses.push_back(HouseEvent{"H" + std::to_string(i), uniform(0, 1) == 1});
  // Gate i may use gates with a larger index: no cycles; gate 0 is the top.
  for (int i = 0; i < shape.gates; ++i) {
    Gate g;
    g.id = "G" + std::to_string(i);
    const int kind = uniform(0, 9);
    int n = uniform(1, shape.max_inputs);
    if (kind == 9) n = 2;
    for (int j = 0, tries = 0; j < n && tries < 50; ++tries) {
      const int pick = uniform(0, 99);
      std::string input;
      if (pick < 35 && i + 1 < shape.gates) {
        input = "G" + std::to_string(uniform(i + 1, shape.gates - 1));
      } else if (pick < 40 && shape.houses > 0) {
        input = "H" + std::to_string(uniform(0, shape.houses - 1));
      } else {
        input = "E" + std::to_string(uniform(0, shape.events - 1));
      }
      if (!shape.repeated_inputs && std::find(g.inputs.begin(), g.inputs.end(), input) != g.inputs.end()) continue;
      g.inputs.push_back(input);
      ++j;
    }
    n = static_cast<int>(g.inputs.size());
    if (kind < 4) {
      g.gate = GateType::of(GateKind::Or);
    } else if (kind < 7) {
      g.gate = GateType::of(GateKind::And);
    } else if (kind < 9) {
      g.gate = GateType::of(GateKind::Vote, static_cast<std::uint32_t>(uniform(1, n)));
    } else {
      g.gate = GateType::of(n == 2 ? GateKind::Inhibit : GateKind::And);
    }
    t.gates.push_back(g);
  }
  t.top = "G0";
  return t;
}

}  // namespace kolve::testing
