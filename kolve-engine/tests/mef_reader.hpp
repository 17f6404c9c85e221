// Test-side reader of the Open-PSA MEF XML subset of the reference trees
// (define-gate with and/or/atleast, gate and basic-event references,
// define-basic-event with <float value>, define-house-event with <constant
// value>), turned into Tree values.
#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kolve/model.hpp"

namespace kolve::testing {

// Picks the order of Tree::events: File keeps the order of the definitions, DepthFirst the order
// in which a left-to-right walk from the top first meets them.
enum class EventOrder { File, DepthFirst };

namespace mef_detail {

struct Tag {
  std::string name;  // "/name" for a closing tag
  std::map<std::string, std::string> attributes;
  bool self_closing = false;
};

// Scans from each '<' to the next '>' and drops the text between tags. Attribute values are read
// between double quotes and kept as written, with no entities decoded.
inline std::vector<Tag> tags_of(const std::string& text) {
  std::vector<Tag> tags;
  std::size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    const std::size_t end = text.find('>', pos);
    if (end == std::string::npos) throw std::runtime_error("unterminated tag");
    std::string body = text.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    // Skips the XML declaration, comments and doctype, which would otherwise reach the reader as
    // elements.
    if (body.empty() || body[0] == '?' || body[0] == '!') continue;
    Tag tag;
    // The slash is removed before the name and attributes are split off; a tag like <and/> would
    // otherwise be named "and/".
    if (body.back() == '/') {
      tag.self_closing = true;
      body.pop_back();
    }
    std::size_t i = 0;
    while (i < body.size() && !isspace(static_cast<unsigned char>(body[i]))) tag.name += body[i++];
    while (i < body.size()) {
      while (i < body.size() && isspace(static_cast<unsigned char>(body[i]))) ++i;
      std::string key;
      while (i < body.size() && body[i] != '=' && !isspace(static_cast<unsigned char>(body[i]))) key += body[i++];
      // Only trailing white space was left after the last attribute, so the tag is done.
      if (key.empty()) break;
      while (i < body.size() && body[i] != '"') ++i;
      // i stands on the opening quote here. If there was none, i is at the end of the body, the
      // search finds nothing and the tag is refused.
      const std::size_t close = body.find('"', i + 1);
      if (close == std::string::npos) throw std::runtime_error("unterminated attribute");
      tag.attributes[key] = body.substr(i + 1, close - i - 1);
      i = close + 1;
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace mef_detail

// Makes one pass over the tags, with current, current_event and current_house recording which
// definition is open, then picks the top and builds the events. Events come last because their
// order may depend on the finished gates.
inline Tree read_mef_text(const std::string& text, EventOrder order = EventOrder::File) {
  using mef_detail::Tag;
  const std::vector<Tag> tags = mef_detail::tags_of(text);
  Tree tree;
  std::unordered_map<std::string, double> probability;
  std::vector<std::string> file_events;
  Gate* current = nullptr;
  std::string current_event;
  HouseEvent* current_house = nullptr;  // houses are only read between their tags, so the pointer stays valid
  std::unordered_set<std::string> referenced;
  for (const Tag& tag : tags) {
    if (tag.name == "define-gate") {
      // Starts as an and, so a gate whose body is one bare reference, with no connective, passes
      // that input through unchanged. The connective's own tag replaces the kind when it comes.
      tree.gates.push_back(Gate{tag.attributes.at("name"), GateType::of(GateKind::And), {}});
      // Points into the vector, which may move its elements when it grows. It grows only here, and
      // the pointer is renewed at once.
      current = &tree.gates.back();
    } else if (tag.name == "/define-gate") {
      current = nullptr;
    } else if (current != nullptr && tag.name == "and") {
      current->gate = GateType::of(GateKind::And);
    } else if (current != nullptr && tag.name == "or") {
      current->gate = GateType::of(GateKind::Or);
    } else if (current != nullptr && tag.name == "atleast") {
      current->gate = GateType::of(GateKind::Vote, static_cast<std::uint32_t>(std::stoul(tag.attributes.at("min"))));
    } else if (current != nullptr &&
               (tag.name == "gate" || tag.name == "basic-event" || tag.name == "event" || tag.name == "house-event")) {
      current->inputs.push_back(tag.attributes.at("name"));
      // Only references written as gate tags count when the top is chosen below; a gate named
      // through an event tag still looks unreferenced.
      if (tag.name == "gate") referenced.insert(tag.attributes.at("name"));
    } else if (tag.name == "define-basic-event") {
      current_event = tag.attributes.at("name");
      file_events.push_back(current_event);
    } else if (tag.name == "define-house-event") {
      tree.houses.push_back(HouseEvent{tag.attributes.at("name"), false});
      current_house = &tree.houses.back();
    } else if (tag.name == "constant" && current_house != nullptr) {
      current_house->state = tag.attributes.at("value") == "true";
    } else if (tag.name == "/define-house-event") {
      current_house = nullptr;
    } else if (tag.name == "float" && !current_event.empty()) {
      // Kept by id until the events are created in their final order. A float outside an event
      // definition is not stored.
      probability[current_event] = std::stod(tag.attributes.at("value"));
    } else if (tag.name == "/define-basic-event") {
      current_event.clear();
    } else if (current != nullptr && tag.name != "/and" && tag.name != "/or" && tag.name != "/atleast") {
      // An unknown element inside a gate, such as a not, would change its logic if skipped, so
      // reading stops. Outside gates, unknown elements like the document's wrappers are passed
      // over.
      throw std::runtime_error("unsupported MEF element <" + tag.name + ">");
    }
  }
  if (tree.gates.empty()) throw std::runtime_error("no gates");
  // The top is the first gate in file order that no gate references. If every gate is referenced,
  // the first gate stays.
  tree.top = tree.gates.front().id;
  for (const Gate& g : tree.gates) {
    if (!referenced.count(g.id)) {
      tree.top = g.id;
      break;
    }
  }
  std::vector<std::string> event_order = file_events;
  if (order == EventOrder::DepthFirst) {
    std::unordered_map<std::string, const Gate*> gates;
    for (const Gate& g : tree.gates) gates[g.id] = &g;
    std::unordered_set<std::string> seen;
    // Marking the houses as seen keeps the walk from listing them as basic events.
    for (const HouseEvent& h : tree.houses) seen.insert(h.id);
    event_order.clear();
    // The seen set makes a shared node count once, at its first visit, and ends the walk on a
    // cycle. With T(G, c) and G(b, a) the order is b, a, c.
    std::function<void(const std::string&)> visit = [&](const std::string& id) {
      if (!seen.insert(id).second) return;
      if (auto it = gates.find(id); it != gates.end()) {
        for (const auto& input : it->second->inputs) visit(input);
      } else {
        event_order.push_back(id);
      }
    };
    visit(tree.top);
    // Events the top does not reach follow in file order, so none is lost by choosing the
    // depth-first order.
    for (const auto& id : file_events) {
      if (!seen.count(id)) event_order.push_back(id);
    }
  }
  for (const auto& id : event_order) {
    BasicEvent e;
    e.id = id;
    // An event without a float keeps an empty prob, which is distinct from a probability of 0.
    if (auto it = probability.find(id); it != probability.end()) e.prob = it->second;
    tree.events.push_back(e);
  }
  return tree;
}

inline Tree read_mef_file(const std::string& path, EventOrder order = EventOrder::File) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error("reference tree " + path +
                             " is missing or unreadable; the tests read the reference trees from KOLVE_FIXTURES_DIR");
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return read_mef_text(buffer.str(), order);
}

}  // namespace kolve::testing
