/*
 * Turns a fault tree in XML into the JSON object that the engine reads. GLib's streaming parser
 * calls on_start and on_end as elements open and close, and both work on one ReadState passed as
 * user data. Its `gate` and `current_event` say which definition is open, so that an inner element
 * knows where it belongs. Only after the whole text has parsed are the top gate chosen and the
 * lists written out.
 */
#include "aralia_tree.hpp"

#include <glib.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace kolve::commands::testing {

namespace {

struct GateDef {
  std::string id;
  nlohmann::json type;
  std::vector<std::string> inputs;
};

struct ReadState {
  std::vector<GateDef> gates;
  std::vector<std::string> event_order;
  std::map<std::string, double> probs;
  std::set<std::string> referenced_gates;
  std::string current_event;
  // Points into `gates` while a define-gate element is open and is null otherwise; operators and
  // inputs met while it is null are ignored.
  GateDef* gate = nullptr;
};

const char* attribute(const gchar** names, const gchar** values, const char* wanted) {
  for (int i = 0; names[i]; ++i)
    if (std::strcmp(names[i], wanted) == 0) return values[i];
  return nullptr;
}

void on_start(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values, gpointer data,
              GError**) {
  auto* s = static_cast<ReadState*>(data);
  const char* name = attribute(names, values, "name");
  if (std::strcmp(element, "define-gate") == 0 && name) {
    // The type stays null until an operator element inside the gate sets it.
    s->gates.push_back({name, nullptr, {}});
    s->gate = &s->gates.back();
  } else if (s->gate && (std::strcmp(element, "and") == 0 || std::strcmp(element, "or") == 0)) {
    s->gate->type = {{"type", element}};
  } else if (s->gate && std::strcmp(element, "atleast") == 0) {
    const char* min = attribute(names, values, "min");
    // A missing `min` counts as 1, so the vote then behaves like an or.
    s->gate->type = {{"type", "vote"}, {"k", min ? std::stoul(min) : 1}};
  } else if (s->gate && std::strcmp(element, "gate") == 0 && name) {
    s->gate->inputs.push_back(name);
    s->referenced_gates.insert(name);
  } else if (s->gate && std::strcmp(element, "basic-event") == 0 && name) {
    s->gate->inputs.push_back(name);
    if (!s->probs.count(name)) {
      // -1 marks an event that has been referenced but has no probability yet. A later definition
      // replaces the number and leaves the event's place in the order as it was.
      s->probs[name] = -1;
      s->event_order.push_back(name);
    }
  } else if (std::strcmp(element, "define-basic-event") == 0 && name) {
    s->current_event = name;
  } else if (std::strcmp(element, "float") == 0 && !s->current_event.empty()) {
    const char* value = attribute(names, values, "value");
    if (value) {
      if (!s->probs.count(s->current_event)) s->event_order.push_back(s->current_event);
      s->probs[s->current_event] = g_ascii_strtod(value, nullptr);
    }
  }
}

void on_end(GMarkupParseContext*, const gchar* element, gpointer data, GError**) {
  auto* s = static_cast<ReadState*>(data);
  if (std::strcmp(element, "define-gate") == 0) s->gate = nullptr;
  if (std::strcmp(element, "define-basic-event") == 0) s->current_event.clear();
}

}  // namespace

std::optional<nlohmann::json> read_aralia_tree(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return std::nullopt;
  ReadState state;
  state.gates.reserve(4096);  // keeps `gate` pointers stable
  GMarkupParser parser = {on_start, on_end, nullptr, nullptr, nullptr};
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &state, nullptr);
  // The second call reports a document that ends with elements still open, which the first cannot
  // know.
  gboolean ok = g_markup_parse_context_parse(context, text, static_cast<gssize>(length), nullptr) &&
                g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  g_free(text);
  if (!ok || state.gates.empty() || state.gates.size() > 4096) return std::nullopt;

  std::string top;
  // The first unreferenced gate in file order wins; if every gate is referenced, `top` stays
  // empty.
  for (const auto& g : state.gates)
    if (!state.referenced_gates.count(g.id)) {
      top = g.id;
      break;
    }
  nlohmann::json gates = nlohmann::json::array();
  for (const auto& g : state.gates) gates.push_back({{"id", g.id}, {"gate", g.type}, {"inputs", g.inputs}});
  nlohmann::json events = nlohmann::json::array();
  for (const auto& id : state.event_order) {
    const double p = state.probs[id];
    // A probability still at -1 is written as null.
    events.push_back({{"id", id},
                      {"prob", p >= 0 ? nlohmann::json(p) : nlohmann::json()},
                      {"rate", nullptr},
                      {"dormancy", nullptr}});
  }
  return nlohmann::json{
      {"top", top},           {"gates", gates},       {"events", events},       {"houses", nlohmann::json::array()},
      {"task_time", nullptr}, {"mc_trials", nullptr}, {"solve_method", nullptr}};
}

std::string aralia_fixture(const std::string& fixtures_dir, const std::string& name) {
  return fixtures_dir + "/aralia/" + name + ".xml";
}

}  // namespace kolve::commands::testing
