// Reader of the Tree JSON forms: shape only (names, types, required members,
// integer ranges); meaning is checked by validate.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <nlohmann/json.hpp>

#include "kolve/model.hpp"
#include "tree_text_reader.hpp"

namespace kolve {
namespace {

using nlohmann::json;

// Thrown by fail and turned into a message by read_tree. It does not derive from std::exception,
// so the readers below must run under a handler for this very type.
struct ReadFailure {
  std::string message;
};

// Where a value sits in the tree text ("tree.gates[3].inputs[0]"), spelled
// out only when reading fails: a chain of member names and indices.
class Where {
 public:
  explicit Where(const char* root) : root_(root) {}
  // The child keeps a raw pointer to this object, so the parent must outlive it. Temporaries
  // passed straight to a reader are fine, as they last until the call ends; a chain such as
  // where.member(a).member(b) must not be stored in a variable.
  Where member(const char* name) const { return Where(this, name, 0); }
  Where operator[](std::size_t index) const { return Where(this, nullptr, index); }
  // Recurses to the root and appends on the way back: "tree", then ".gates", then "[3]". A null
  // name_ marks an index.
  std::string str() const {
    if (parent_ == nullptr) return root_;
    return parent_->str() + (name_ ? std::string(".") + name_ : "[" + std::to_string(index_) + "]");
  }

 private:
  Where(const Where* parent, const char* name, std::size_t index) : parent_(parent), name_(name), index_(index) {}
  const Where* parent_ = nullptr;
  const char* root_ = nullptr;
  const char* name_ = nullptr;
  std::size_t index_ = 0;
};

// Being noreturn lets readers with a result end in a call to this without a return statement.
[[noreturn]] void fail(const Where& where, const std::string& what) { throw ReadFailure{where.str() + ": " + what}; }

std::string type_name(const json& v) { return v.type_name(); }

// Member lookup for the object form; nullptr when absent.
const json* member(const json& object, const char* name) {
  // The pointer leads into the document itself, so it holds only while the document is alive and
  // unchanged.
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A null pointer stands for an absent member or an element past the array's end and reads as
// "missing", while a JSON null is reported as a wrong type.
std::string read_string(const json* v, const Where& where) {
  if (v == nullptr) fail(where, "missing");
  if (!v->is_string()) fail(where, "expected a string, found " + type_name(*v));
  return v->get<std::string>();
}

// Absent and null both mean unset. Integers are accepted too and converted to double.
std::optional<double> read_optional_double(const json* v, const Where& where) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_number()) fail(where, "expected a number, found " + type_name(*v));
  return v->get<double>();
}

// The parser stores non-negative integers as unsigned, negative ones as signed and anything with a
// fraction or exponent as floating point. So 4294967296 and -5 are out of range, while 3.0 is
// refused as no integer at all.
std::uint32_t read_u32(const json* v, const Where& where) {
  if (v == nullptr) fail(where, "missing");
  if (v->is_number_unsigned()) {
    const auto value = v->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max()) fail(where, "integer out of range for u32");
    return static_cast<std::uint32_t>(value);
  }
  if (v->is_number_integer()) {
    if (v->get<std::int64_t>() == 0) return 0;  // written as -0
    fail(where, "integer out of range for u32");
  }
  fail(where, "expected an unsigned 32-bit integer, found " + type_name(*v));
}

std::optional<std::uint32_t> read_optional_u32(const json* v, const Where& where) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  return read_u32(v, where);
}

bool read_bool(const json* v, const Where& where) {
  if (v == nullptr) fail(where, "missing");
  if (!v->is_boolean()) fail(where, "expected a boolean, found " + type_name(*v));
  return v->get<bool>();
}

const json& read_array(const json* v, const Where& where) {
  if (v == nullptr) fail(where, "missing");
  if (!v->is_array()) fail(where, "expected an array, found " + type_name(*v));
  return *v;
}

// Element i of the array form, nullptr past its end.
const json* element(const json& array, std::size_t i) { return i < array.size() ? &array[i] : nullptr; }

// Both bounds are inclusive; when they are equal the message names one count instead of a range.
void check_array_size(const json& array, std::size_t min, std::size_t max, const Where& where) {
  if (array.size() < min || array.size() > max) {
    const std::string expected = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
    fail(where, "expected an array of " + expected + " elements, found " + std::to_string(array.size()));
  }
}

GateKind read_gate_kind(const json* v, const Where& where) {
  const std::string name = read_string(v, where);
  // Compares with the names from gate_kind_name, so reading and writing cannot drift apart. The
  // match is exact, including case, and a new kind has to be added to this list to be readable.
  for (auto kind : {GateKind::And, GateKind::Or, GateKind::Vote, GateKind::Inhibit, GateKind::Pand, GateKind::Spare,
                    GateKind::Seq, GateKind::Fdep}) {
    if (gate_kind_name(kind) == name) return kind;
  }
  fail(where, "unknown gate type \"" + name + "\"");
}

// Takes {"type": "vote", "k": 2} or ["vote", 2]. The object form ignores members it does not look
// up, such as a k on an "and" gate, while the array form refuses a surplus element.
GateType read_gate_type(const json& v, const Where& where) {
  if (v.is_object()) {
    const GateKind kind = read_gate_kind(member(v, "type"), where.member("type"));
    if (kind == GateKind::Vote) return GateType::of(kind, read_u32(member(v, "k"), where.member("k")));
    return GateType::of(kind);
  }
  if (v.is_array()) {
    // The size check has to wait until the name is known, since only "vote" takes a second
    // element; this test covers the empty array meanwhile.
    if (v.empty()) fail(where, "expected the gate type name");
    const GateKind kind = read_gate_kind(element(v, 0), where[0]);
    if (kind == GateKind::Vote) {
      check_array_size(v, 2, 2, where);
      return GateType::of(kind, read_u32(element(v, 1), where[1]));
    }
    check_array_size(v, 1, 1, where);
    return GateType::of(kind);
  }
  fail(where, "expected an object or an array, found " + type_name(v));
}

std::vector<std::string> read_inputs(const json* v, const Where& where) {
  const json& array = read_array(v, where);
  std::vector<std::string> inputs;
  inputs.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    inputs.push_back(read_string(&array[i], where[i]));
  }
  return inputs;
}

// After this check the record readers can treat everything that is not an object as an array.
void check_record(const json& v, const Where& where) {
  if (!v.is_object() && !v.is_array()) fail(where, "expected an object or an array, found " + type_name(v));
}

Gate read_gate(const json& v, const Where& where) {
  check_record(v, where);
  Gate gate;
  if (v.is_object()) {
    gate.id = read_string(member(v, "id"), where.member("id"));
    const json* type_value = member(v, "gate");
    if (type_value == nullptr) fail(where.member("gate"), "missing");
    gate.gate = read_gate_type(*type_value, where.member("gate"));
    gate.inputs = read_inputs(member(v, "inputs"), where.member("inputs"));
  } else {
    // The array form is [id, gate, inputs], for example ["G1", ["and"], ["a", "b"]]. With exactly
    // three elements ensured, v[1] below is within bounds.
    check_array_size(v, 3, 3, where);
    gate.id = read_string(element(v, 0), where[0]);
    gate.gate = read_gate_type(v[1], where[1]);
    gate.inputs = read_inputs(element(v, 2), where[2]);
  }
  return gate;
}

BasicEvent read_event(const json& v, const Where& where) {
  check_record(v, where);
  BasicEvent event;
  if (v.is_object()) {
    event.id = read_string(member(v, "id"), where.member("id"));
    event.prob = read_optional_double(member(v, "prob"), where.member("prob"));
    event.rate = read_optional_double(member(v, "rate"), where.member("rate"));
    event.dormancy = read_optional_double(member(v, "dormancy"), where.member("dormancy"));
  } else {
    // Only the id is required. ["e", 0.1] leaves rate and dormancy unset, and ["e", null, 0.002]
    // sets the rate alone, because null keeps a position without giving a value.
    check_array_size(v, 1, 4, where);
    event.id = read_string(element(v, 0), where[0]);
    event.prob = read_optional_double(element(v, 1), where[1]);
    event.rate = read_optional_double(element(v, 2), where[2]);
    event.dormancy = read_optional_double(element(v, 3), where[3]);
  }
  return event;
}

HouseEvent read_house(const json& v, const Where& where) {
  check_record(v, where);
  HouseEvent house;
  if (v.is_object()) {
    house.id = read_string(member(v, "id"), where.member("id"));
    house.state = read_bool(member(v, "state"), where.member("state"));
  } else {
    // Unlike the numbers of an event, the state has no unset form: both elements must be there,
    // and the second must be a boolean.
    check_array_size(v, 2, 2, where);
    house.id = read_string(element(v, 0), where[0]);
    house.state = read_bool(element(v, 1), where[1]);
  }
  return house;
}

// Accepts the plain name or an object with that name as its one member and null as the value, so
// "exact" and {"exact": null} are the same. Absent or null means no method was chosen.
std::optional<SolveMethod> read_solve_method(const json* v, const Where& where) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  std::string name;
  if (v->is_string()) {
    name = v->get<std::string>();
  } else if (v->is_object() && v->size() == 1) {
    // The size test above guarantees that begin() points at a member.
    name = v->begin().key();
    if (!v->begin().value().is_null()) fail(where, "expected null as the value of \"" + name + "\"");
  } else {
    fail(where, "expected \"auto\", \"exact\" or \"monte_carlo\"");
  }
  if (name == "auto") return SolveMethod::Auto;
  if (name == "exact") return SolveMethod::Exact;
  if (name == "monte_carlo") return SolveMethod::MonteCarlo;
  fail(where, "unknown solve method \"" + name + "\"");
}

// Reads the elements in order and stops at the first bad one, whose index then shows up in the
// failure's path.
template <class Record, class Reader>
std::vector<Record> read_list(const json* v, const Where& where, Reader reader) {
  const json& array = read_array(v, where);
  std::vector<Record> records;
  records.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    records.push_back(reader(array[i], where[i]));
  }
  return records;
}

// Shared by both forms of the tree; array_form only decides whether a failure is located as
// "tree.gates" or "tree[1]". Members are read in a fixed order, so with several faults the first
// in that order is the one reported.
Tree read_tree_members(const json* top, const json* gates, const json* events, const json* houses,
                       const json* task_time, const json* mc_trials, const json* solve_method, bool array_form) {
  // Every path built by name points back to this object, so it has to live as long as the reading
  // does.
  const Where root("tree");
  auto name = [&](const char* object_name, std::size_t index) {
    return array_form ? root[index] : root.member(object_name);
  };
  Tree tree;
  tree.top = read_string(top, name("top", 0));
  tree.gates = read_list<Gate>(gates, name("gates", 1), read_gate);
  tree.events = read_list<BasicEvent>(events, name("events", 2), read_event);
  // Houses may be left out but not be null, since read_array refuses it. An array form that goes
  // on to task_time therefore needs [] in this place.
  if (houses != nullptr) tree.houses = read_list<HouseEvent>(houses, name("houses", 3), read_house);
  tree.task_time = read_optional_double(task_time, name("task_time", 4));
  tree.mc_trials = read_optional_u32(mc_trials, name("mc_trials", 5));
  tree.solve_method = read_solve_method(solve_method, name("solve_method", 6));
  return tree;
}

}  // namespace

// Returns either the tree or the text of the first failure. Only ReadFailure is caught here; other
// exceptions, such as a failed allocation, pass through.
TreeReadResult read_tree(const nlohmann::json& value) {
  try {
    if (value.is_object()) {
      return read_tree_members(member(value, "top"), member(value, "gates"), member(value, "events"),
                               member(value, "houses"), member(value, "task_time"), member(value, "mc_trials"),
                               member(value, "solve_method"), false);
    }
    if (value.is_array()) {
      // The first three elements, top, gates and events, are required; the other four may be
      // dropped from the end, and element() then yields nullptr for them.
      check_array_size(value, 3, 7, Where("tree"));
      return read_tree_members(element(value, 0), element(value, 1), element(value, 2), element(value, 3),
                               element(value, 4), element(value, 5), element(value, 6), true);
    }
    return std::string("tree: expected an object or an array, found ") + value.type_name();
  } catch (const ReadFailure& failure) {
    return failure.message;
  }
}

namespace {

// The value of a number token in the C locale, or 0 for a token that is no
// number.
double number_value(const std::string& token) {
  // strtod follows the process locale, and one with a decimal comma would stop reading "1.5" at
  // the point. The locale object is created on the first call and kept for the life of the
  // process.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  const double v = strtod_l(token.c_str(), &end, c_locale);
  // Requires the whole token to be consumed. A malformed token such as 1-2 yields 0, is not
  // infinite, and so is copied as it stands for the parser to refuse.
  return end == token.c_str() + token.size() ? v : 0.0;
}

// The JSON reader refuses numbers beyond the range of a double. Such a
// number is a value out of range, which validation reports in its own
// words, not a fault of the text: each is replaced by a marker string that
// the text does not contain, and turned into an infinite double once parsed.
struct OverflowMarkers {
  std::string text;
  std::string positive, negative;
  bool any = false;
};

// Copies the text and swaps only the overflowing numbers: {"task_time": 1e999} becomes
// {"task_time": "kolve-overflow+"}. any tells the caller whether parsing again can make a
// difference.
OverflowMarkers mark_overflowing_numbers(std::string_view text) {
  OverflowMarkers out;
  // A text that already holds this stem makes it grow by one ~ at a time until it no longer
  // occurs.
  std::string stem = "kolve-overflow";
  while (text.find(stem) != std::string_view::npos) stem += '~';
  out.positive = stem + "+";
  out.negative = stem + "-";
  out.text.reserve(text.size());
  // Strings are copied untouched, so digits inside an id are never taken for a number.
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      out.text += c;
      // A backslash is copied along with the character after it, so an escaped quote does not end
      // the string.
      if (c == '\\' && i + 1 < text.size()) {
        out.text += text[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = true;
      out.text += c;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = i + 1;
      // Scans greedily over every character a number can hold and leaves the check of their order
      // to number_value.
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                   text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-'))
        ++end;
      const std::string token(text.substr(i, end - i));
      const double v = number_value(token);
      if (std::isinf(v)) {
        out.text += '"' + (v > 0 ? out.positive : out.negative) + '"';
        out.any = true;
      } else {
        // The original spelling is kept, so integers are still parsed as integers. A tiny number
        // such as 1e-999 becomes 0 and not infinite, so it stays too.
        out.text += token;
      }
      i = end;
      continue;
    }
    out.text += c;
    ++i;
  }
  return out;
}

// Walks the whole document, replacing values in place. Iterating over an object visits its values,
// so member names are not looked at.
void unmark(json& value, const OverflowMarkers& markers) {
  if (value.is_string()) {
    // s refers to storage inside value, which the assignment below releases, so it must not be
    // used after that.
    const std::string& s = value.get_ref<const std::string&>();
    if (s == markers.positive) value = std::numeric_limits<double>::infinity();
    else if (s == markers.negative) value = -std::numeric_limits<double>::infinity();
  } else if (value.is_structured()) {
    for (json& child : value) unmark(child, markers);
  }
}

}  // namespace

// Goes from the cheapest reader to the costliest: the direct one, the document parser, and only
// when that fails a second parse with overflowing numbers marked.
TreeReadResult read_tree_text(std::string_view text) {
  // The common case, read without a document; the document reader words
  // whatever is wrong with the others.
  if (std::optional<Tree> tree = read_well_formed_tree_text(text)) return std::move(*tree);
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    const OverflowMarkers markers = mark_overflowing_numbers(text);
    // Without a marked number the value stays discarded, and the text is reported as invalid JSON.
    if (markers.any) value = json::parse(markers.text, nullptr, false);
    if (value.is_discarded()) return std::string("tree: the text is not valid JSON");
    unmark(value, markers);
  }
  // A restored infinity counts as a number for read_optional_double, but read_u32 refuses it, as
  // it is not stored as an integer.
  return read_tree(value);
}

// Writes the object form with every top-level member present, under the names read_tree looks up,
// and in a fixed order because ordered_json keeps insertion order.
nlohmann::ordered_json tree_to_json(const Tree& tree) {
  using nlohmann::ordered_json;
  // Unset values are written as null, which the optional readers take back as unset.
  auto opt = [](const auto& v) { return v ? ordered_json(*v) : ordered_json(nullptr); };
  ordered_json gates = ordered_json::array();
  for (const Gate& gate : tree.gates) {
    ordered_json type_value = {{"type", gate_kind_name(gate.gate.kind)}};
    // Only a vote gate carries k, matching read_gate_type, which asks for it in that case alone.
    if (gate.gate.kind == GateKind::Vote) type_value["k"] = gate.gate.k;
    gates.push_back({{"id", gate.id}, {"gate", type_value}, {"inputs", gate.inputs}});
  }
  ordered_json events = ordered_json::array();
  for (const BasicEvent& e : tree.events) {
    events.push_back({{"id", e.id}, {"prob", opt(e.prob)}, {"rate", opt(e.rate)}, {"dormancy", opt(e.dormancy)}});
  }
  ordered_json houses = ordered_json::array();
  for (const HouseEvent& h : tree.houses) houses.push_back({{"id", h.id}, {"state", h.state}});
  ordered_json method = nullptr;
  if (tree.solve_method) {
    method = *tree.solve_method == SolveMethod::Auto    ? "auto"
             : *tree.solve_method == SolveMethod::Exact ? "exact"
                                                        : "monte_carlo";
  }
  return {{"top", tree.top},
          {"gates", gates},
          {"events", events},
          {"houses", houses},
          {"task_time", opt(tree.task_time)},
          {"mc_trials", opt(tree.mc_trials)},
          {"solve_method", method}};
}

}  // namespace kolve
