// Test-side writer of a static Tree as Open-PSA MEF XML in the form SCRAM
// accepts: only the gates the top reaches (SCRAM takes every unused gate as
// a top of its own), a one-input gate as its bare input, a vote gate with
// k = 1 as an or and with k = n as an and.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kolve/model.hpp"

namespace kolve::testing {

inline std::string mef_of(const Tree& tree) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\"?>\n<opsa-mef>\n<define-fault-tree name=\"t\">\n";
  std::set<std::string> gates, houses;
  for (const auto& g : tree.gates) gates.insert(g.id);
  for (const auto& h : tree.houses) houses.insert(h.id);
  std::map<std::string, const Gate*> by_id;
  for (const auto& g : tree.gates) by_id[g.id] = &g;
  std::set<std::string> reached;
  std::vector<std::string> stack{tree.top};
  while (!stack.empty()) {
    const std::string id = stack.back();
    stack.pop_back();
    if (!by_id.count(id) || !reached.insert(id).second) continue;
    for (const auto& in : by_id[id]->inputs) stack.push_back(in);
  }
  for (const auto& g : tree.gates) {
    if (!reached.count(g.id)) continue;
    out << "<define-gate name=\"" << g.id << "\">\n";
    auto reference = [&](const std::string& in) {
      const char* ref = gates.count(in) ? "gate" : houses.count(in) ? "house-event" : "basic-event";
      out << "<" << ref << " name=\"" << in << "\"/>\n";
    };
    if (g.inputs.size() == 1) {
      reference(g.inputs[0]);
    } else {
      const bool vote = g.gate.kind == GateKind::Vote && g.gate.k > 1 && g.gate.k < g.inputs.size();
      const char* kind = vote                                                                              ? "atleast"
                         : g.gate.kind == GateKind::Or || (g.gate.kind == GateKind::Vote && g.gate.k == 1) ? "or"
                                                                                                           : "and";
      out << "<" << kind;
      if (vote) out << " min=\"" << g.gate.k << "\"";
      out << ">\n";
      for (const auto& in : g.inputs) reference(in);
      out << "</" << kind << ">\n";
    }
    out << "</define-gate>\n";
  }
  out << "</define-fault-tree>\n<model-data>\n";
  out.precision(17);
  for (const auto& e : tree.events) {
    out << "<define-basic-event name=\"" << e.id << "\">\n<float value=\"" << *e.prob
        << "\"/>\n</define-basic-event>\n";
  }
  for (const auto& h : tree.houses) {
    out << "<define-house-event name=\"" << h.id << "\">\n<constant value=\"" << (h.state ? "true" : "false")
        << "\"/>\n</define-house-event>\n";
  }
  out << "</model-data>\n</opsa-mef>\n";
  return out.str();
}

}  // namespace kolve::testing
