// validate: every defect of a tree, in the order the checks find them.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "kolve/checked_tree.hpp"
#include "kolve/markov.hpp"
#include "kolve/model.hpp"
#include "tree_ids.hpp"

namespace kolve {
namespace {

// Both ends count, so 0 and 1 pass; NaN and the infinities fail.
bool is_probability(double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; }

// Errors come out gate by gate in list order, and within a gate as empty, unknown inputs, then the
// rule of its kind. One gate can yield several: an Inhibit gate without inputs gives empty_gate
// and inhibit_arity.
void check_gates(const Tree& tree, const TreeIds& table, ValidationErrors& out) {
  for (std::size_t gi = 0; gi < tree.gates.size(); ++gi) {
    const Gate& g = tree.gates[gi];
    // Runs parallel to g.inputs: resolved[i] belongs to g.inputs[i] and is nullptr where that id
    // names nothing. This holds only while the tree stays as it was when the table was made.
    const TreeIds::Entry* const* resolved = table.inputs_of(gi);
    const std::size_t n = g.inputs.size();
    if (n == 0) out.push_back(ValidationError::empty_gate(g.id));
    for (std::size_t i = 0; i < n; ++i) {
      // Reported per listing, so an unknown id listed twice in a gate gives two errors.
      if (resolved[i] == nullptr) out.push_back(ValidationError::unknown_ref(g.id, g.inputs[i]));
    }
    switch (g.gate.kind) {
      case GateKind::Vote:
        // n counts the inputs as listed, repeated and unknown ones included. With three inputs k
        // may be 1 to 3; 0 and 4 are errors.
        if (g.gate.k == 0 || g.gate.k > n) out.push_back(ValidationError::vote_k_out_of_range(g.id));
        break;
      case GateKind::Inhibit:
        if (n != 2) out.push_back(ValidationError::inhibit_arity(g.id));
        break;
      case GateKind::Spare:
        if (n < 2) out.push_back(ValidationError::spare_arity(g.id));
        for (std::size_t i = 0; i < n; ++i) {
          // An unknown input was already reported above and is passed over here. The test is on
          // the bits, so an id carried by both an event and a gate is refused too.
          if (resolved[i] != nullptr && (resolved[i]->kinds & (TreeIds::kGate | TreeIds::kHouse)) != 0) {
            out.push_back(ValidationError::spare_input_not_basic(g.id, g.inputs[i]));
          }
        }
        break;
      case GateKind::Seq:
        if (n < 2) out.push_back(ValidationError::seq_arity(g.id));
        break;
      case GateKind::Fdep:
        if (n < 2) out.push_back(ValidationError::fdep_arity(g.id));
        break;
      case GateKind::And:
      case GateKind::Or:
      case GateKind::Pand: break;
    }
  }
}

// One pass per kind of defect rather than one per event, so the errors come grouped:
// probabilities, dormancies, a missing time, rates, an unusable time. An event with both a bad
// probability and a bad rate is listed twice.
void check_numbers(const Tree& tree, ValidationErrors& out) {
  bool any_rate = false;
  for (const BasicEvent& e : tree.events) {
    if (e.prob && !is_probability(*e.prob)) out.push_back(ValidationError::prob_out_of_range(e.id));
    // A rate counts by being given, whatever its value, so even a bad rate makes the task time
    // required.
    any_rate = any_rate || e.rate.has_value();
  }
  for (const BasicEvent& e : tree.events) {
    if (e.dormancy && !is_probability(*e.dormancy)) out.push_back(ValidationError::dormancy_out_of_range(e.id));
  }
  if (any_rate && !tree.task_time) out.push_back(ValidationError::missing_task_time());
  for (const BasicEvent& e : tree.events) {
    // A rate has no upper bound: 2.5 is fine here but not as a probability. A bad one is reported
    // under the same kind as a bad probability.
    if (e.rate && (!std::isfinite(*e.rate) || *e.rate < 0.0)) {
      out.push_back(ValidationError::prob_out_of_range(e.id));
    }
  }
  // Excludes the check for an absent time above, so missing_task_time appears at most once. A time
  // of 0 is accepted, and without rates the time is not looked at.
  if (any_rate && tree.task_time && (!std::isfinite(*tree.task_time) || *tree.task_time < 0.0)) {
    out.push_back(ValidationError::missing_task_time());
  }
}

// Cycle and depth over the gate graph, by repeatedly removing gates that no
// remaining gate lists (no recursion, so any depth is fine).
void check_graph(const Tree& tree, const TreeIds& table, ValidationErrors& out) {
  const std::vector<const Gate*>& entry = table.gate_entry;
  // The slot of a resolved input that is a gate, else -1.
  auto gate_slot = [](const TreeIds::Entry* e) -> std::int64_t { return e == nullptr ? -1 : e->gate_slot; };
  // For each slot, how many gate inputs still name it. A gate listing the same input twice adds
  // two, and the removal loop below takes both off again.
  std::vector<std::uint64_t> count(entry.size(), 0);
  for (const TreeIds::Entry* e : table.inputs) {
    const auto slot = gate_slot(e);
    if (slot >= 0) ++count[static_cast<std::size_t>(slot)];
  }
  // The longest chain of gates from an unlisted gate down to this one, both ends counted. If top
  // lists A and B, and A lists B, then B gets 2 from top and 3 from A, and keeps 3.
  std::vector<std::uint64_t> depth(entry.size(), 1);
  std::vector<std::size_t> work;
  for (std::size_t s = 0; s < entry.size(); ++s) {
    // Gates that nothing lists start the removal, whether or not they are the top, so gates
    // outside the top's subtree are checked as well.
    if (count[s] == 0) work.push_back(s);
  }
  std::size_t removed = 0;
  std::uint64_t deepest = 0;
  while (!work.empty()) {
    const std::size_t s = work.back();
    work.pop_back();
    ++removed;
    deepest = std::max(deepest, depth[s]);
    // The entries point into tree.gates, so the difference is the gate's index. A slot can't serve
    // for it: the two numberings part once an id is repeated.
    const std::size_t gi = static_cast<std::size_t>(entry[s] - tree.gates.data());
    const TreeIds::Entry* const* resolved = table.inputs_of(gi);
    for (std::size_t i = 0; i < entry[s]->inputs.size(); ++i) {
      const auto slot = gate_slot(resolved[i]);
      if (slot < 0) continue;
      const auto at = static_cast<std::size_t>(slot);
      depth[at] = std::max(depth[at], depth[s] + 1);
      // A gate is queued only when its last listing is gone, so its depth is final by the time it
      // is taken from the work list, in whatever order that happens.
      if (--count[at] == 0) work.push_back(at);
    }
  }
  if (removed < tree.gates.size()) {
    for (std::size_t s = 0; s < entry.size(); ++s) {
      // With unique ids, a gate left over lies on a cycle or below one. Only the first in slot
      // order is named, however many cycles there are.
      if (count[s] > 0) {
        out.push_back(ValidationError::cycle(entry[s]->id));
        break;
      }
    }
    // The depth is not judged here, as `deepest` covers only the gates that were removed.
    return;
  }
  if (deepest > kMaxGateDepth) out.push_back(ValidationError::too_deep(kMaxGateDepth));
}

}  // namespace

// The checks all run even after earlier errors, so one call reports everything found. Repeated ids
// come first, because the table's constructor calls back into `out` while it is being built; `out`
// must therefore be bound before it.
CheckedTree check_tree(const Tree& tree) {
  CheckedTree checked;
  ValidationErrors& out = checked.errors;
  const TreeIds table(tree, [&](const std::string& id) { out.push_back(ValidationError::duplicate_id(id)); });
  if (!table.is_gate(tree.top)) out.push_back(ValidationError::top_not_gate());
  check_gates(tree, table, out);
  check_numbers(tree, out);
  check_graph(tree, table, out);
  // Compiled only when error-free: compile_from turns an id that names nothing into the false
  // constant, which would hide the defect.
  if (out.empty()) checked.graph = compile_from(tree, table);
  return checked;
}

// For a valid tree this also builds the graph and drops it; call check_tree when both are wanted.
ValidationErrors validate(const Tree& tree) { return check_tree(tree).errors; }

// ------------------------------------------------------------ constructors

namespace {
ValidationError with_id(ValidationErrorKind kind, std::string id) {
  ValidationError e;
  e.kind = kind;
  e.id = std::move(id);
  return e;
}
ValidationError bare(ValidationErrorKind kind) {
  ValidationError e;
  e.kind = kind;
  return e;
}
}  // namespace

using K = ValidationErrorKind;
ValidationError ValidationError::duplicate_id(std::string id) { return with_id(K::DuplicateId, std::move(id)); }
ValidationError ValidationError::top_not_gate() { return bare(K::TopNotGate); }
// `from` is the gate that lists the input, `to` the id that was not found.
ValidationError ValidationError::unknown_ref(std::string from, std::string to) {
  ValidationError e = bare(K::UnknownRef);
  e.from = std::move(from);
  e.to = std::move(to);
  return e;
}
ValidationError ValidationError::empty_gate(std::string id) { return with_id(K::EmptyGate, std::move(id)); }
ValidationError ValidationError::vote_k_out_of_range(std::string id) {
  return with_id(K::VoteKOutOfRange, std::move(id));
}
ValidationError ValidationError::inhibit_arity(std::string id) { return with_id(K::InhibitArity, std::move(id)); }
ValidationError ValidationError::cycle(std::string at) {
  ValidationError e = bare(K::Cycle);
  e.at = std::move(at);
  return e;
}
ValidationError ValidationError::prob_out_of_range(std::string id) { return with_id(K::ProbOutOfRange, std::move(id)); }
ValidationError ValidationError::too_deep(std::uint32_t limit) {
  ValidationError e = bare(K::TooDeep);
  e.limit = limit;
  return e;
}
// None of the checks above makes this error or too_many_states.
ValidationError ValidationError::too_many_cut_sets(std::uint64_t count) {
  ValidationError e = bare(K::TooManyCutSets);
  e.count = count;
  return e;
}
ValidationError ValidationError::missing_task_time() { return bare(K::MissingTaskTime); }
// The limit is looked up from its kind, so the reported number can't drift from the constant. For
// None it keeps its default, and the JSON leaves it out.
ValidationError ValidationError::too_many_states(StateLimit what, std::uint64_t count) {
  ValidationError e = bare(K::TooManyStates);
  e.count = count;
  e.state_limit = what;
  switch (what) {
    case StateLimit::States: e.limit = kMaxMarkovStates; break;
    case StateLimit::Events: e.limit = kMaxMarkovEvents; break;
    case StateLimit::Pands: e.limit = kMaxMarkovPands; break;
    case StateLimit::Spares: e.limit = kMaxMarkovSpares; break;
    case StateLimit::Standbys: e.limit = kMaxStandbysPerSpare; break;
    case StateLimit::None: break;
  }
  return e;
}

std::string_view state_limit_name(StateLimit limit) {
  switch (limit) {
    case StateLimit::States: return "states";
    case StateLimit::Events: return "events";
    case StateLimit::Pands: return "pands";
    case StateLimit::Spares: return "spares";
    case StateLimit::Standbys: return "standbys";
    case StateLimit::None: break;
  }
  return "";
}
ValidationError ValidationError::spare_arity(std::string id) { return with_id(K::SpareArity, std::move(id)); }
ValidationError ValidationError::dormancy_out_of_range(std::string id) {
  return with_id(K::DormancyOutOfRange, std::move(id));
}
ValidationError ValidationError::seq_arity(std::string id) { return with_id(K::SeqArity, std::move(id)); }
ValidationError ValidationError::fdep_arity(std::string id) { return with_id(K::FdepArity, std::move(id)); }
ValidationError ValidationError::spare_input_not_basic(std::string gate, std::string input) {
  ValidationError e = bare(K::SpareInputNotBasic);
  e.gate = std::move(gate);
  e.input = std::move(input);
  return e;
}

std::string_view validation_error_kind_name(ValidationErrorKind kind) {
  switch (kind) {
    case K::DuplicateId: return "duplicate_id";
    case K::TopNotGate: return "top_not_gate";
    case K::UnknownRef: return "unknown_ref";
    case K::EmptyGate: return "empty_gate";
    case K::VoteKOutOfRange: return "vote_k_out_of_range";
    case K::InhibitArity: return "inhibit_arity";
    case K::Cycle: return "cycle";
    case K::ProbOutOfRange: return "prob_out_of_range";
    case K::TooDeep: return "too_deep";
    case K::TooManyCutSets: return "too_many_cut_sets";
    case K::MissingTaskTime: return "missing_task_time";
    case K::TooManyStates: return "too_many_states";
    case K::SpareArity: return "spare_arity";
    case K::DormancyOutOfRange: return "dormancy_out_of_range";
    case K::SeqArity: return "seq_arity";
    case K::FdepArity: return "fdep_arity";
    case K::SpareInputNotBasic: return "spare_input_not_basic";
  }
  return "top_not_gate";
}

// The ordered type keeps the members as inserted, so `kind` comes first. A kind without a case of
// its own is written with `id`; a new kind that carries other fields needs its own case.
nlohmann::ordered_json validation_error_json(const ValidationError& e) {
  nlohmann::ordered_json j = {{"kind", validation_error_kind_name(e.kind)}};
  switch (e.kind) {
    case K::TopNotGate:
    // These two carry no fields; without this case the default would add an id to them.
    case K::MissingTaskTime: break;
    case K::UnknownRef:
      j["from"] = e.from;
      j["to"] = e.to;
      break;
    case K::Cycle: j["at"] = e.at; break;
    case K::TooDeep: j["limit"] = e.limit; break;
    case K::TooManyCutSets: j["count"] = e.count; break;
    case K::TooManyStates:
      j["count"] = e.count;
      if (e.state_limit != StateLimit::None) {
        j["state_limit"] = state_limit_name(e.state_limit);
        j["limit"] = e.limit;
      }
      break;
    case K::SpareInputNotBasic:
      j["gate"] = e.gate;
      j["input"] = e.input;
      break;
    default: j["id"] = e.id; break;
  }
  return j;
}

std::string write_validation_error(const ValidationError& error) {
  // Compact, on one line, with non-ASCII characters kept as UTF-8. The ids may hold bytes that are
  // not valid UTF-8: `replace` writes the replacement character for them, where the default
  // handler would throw.
  return validation_error_json(error).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string write_validation_errors(const ValidationErrors& errors) {
  // Made an array explicitly, so that no errors gives [] and not null.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const ValidationError& e : errors) array.push_back(validation_error_json(e));
  return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kolve
