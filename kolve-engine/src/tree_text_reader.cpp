// The Tree of a JSON text, read from the parser's events (nlohmann's SAX
// interface) into the records directly: no document of maps and values is
// built and torn down. Only the plainly valid case is read here; on the
// first thing that the document reader would report (or might read
// differently, as a member given twice) the reading stops and the caller
// reads the document, so every message stays that reader's.
#include "tree_text_reader.hpp"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kolve {
namespace {

using nlohmann::json;

// What the next value is, given where the parser stands.
enum class Slot : std::uint8_t {
  Root,
  Top,
  Gates,
  Events,
  Houses,
  TaskTime,
  McTrials,
  Method,
  Gate,
  GateId,
  GateType,
  Inputs,
  Input,
  TypeName,
  TypeK,
  Event,
  EventId,
  Prob,
  Rate,
  Dormancy,
  House,
  HouseId,
  State,
  MethodValue,
  Ignore,   // a member the reader does not know, or the threshold of a non-vote gate
  Invalid,  // an element past the end of a fixed-size array
};

// The container the parser is in.
enum class Frame : std::uint8_t {
  TreeObject,
  TreeArray,
  Gates,
  GateObject,
  GateArray,
  TypeObject,
  TypeArray,
  Inputs,
  Events,
  EventObject,
  EventArray,
  Houses,
  HouseObject,
  HouseArray,
  MethodObject,
  Skip,
};

struct Level {
  Frame frame;
  Slot next = Slot::Ignore;  // objects: the slot of the member whose key came last
  std::uint32_t count = 0;   // values completed in this container
  std::uint32_t seen = 0;    // objects: bits of the members met
};

// The threshold of a gate type as read so far (it may come before the type).
enum class Threshold : std::uint8_t { Absent, Valid, Invalid };

// The handler of nlohmann's SAX parser (called directly, not through the
// library's virtual interface).
class TreeReader {
 public:
  Tree tree;

  bool null() {
    switch (slot()) {
      case Slot::TaskTime:
      case Slot::McTrials:
      case Slot::Method:
      case Slot::Prob:
      case Slot::Rate:
      case Slot::Dormancy:
      case Slot::MethodValue:
      case Slot::Ignore: return done();
      case Slot::TypeK: return not_a_threshold();
      default: return false;
    }
  }

  bool boolean(bool value) {
    switch (slot()) {
      case Slot::State: tree.houses.back().state = value; return done();
      case Slot::Ignore: return done();
      case Slot::TypeK: return not_a_threshold();
      default: return false;
    }
  }

  bool number_integer(json::number_integer_t value) {
    // Only negative integers come here; -0 is an unsigned zero in the reader.
    if (slot() == Slot::McTrials || slot() == Slot::TypeK) {
      if (value != 0) return slot() == Slot::TypeK ? not_a_threshold() : false;
      return unsigned_value(0);
    }
    return real(static_cast<double>(value));
  }

  bool number_unsigned(json::number_unsigned_t value) {
    if (slot() == Slot::McTrials || slot() == Slot::TypeK) {
      if (value > std::numeric_limits<std::uint32_t>::max()) return slot() == Slot::TypeK ? not_a_threshold() : false;
      return unsigned_value(static_cast<std::uint32_t>(value));
    }
    return real(static_cast<double>(value));
  }

  bool number_float(json::number_float_t value, const json::string_t&) {
    if (slot() == Slot::TypeK) return not_a_threshold();
    if (slot() == Slot::McTrials) return false;
    return real(value);
  }

  bool string(json::string_t& value) {
    switch (slot()) {
      case Slot::Top: tree.top = std::move(value); return done();
      case Slot::GateId: tree.gates.back().id = std::move(value); return done();
      case Slot::Input: tree.gates.back().inputs.push_back(std::move(value)); return done();
      case Slot::EventId: tree.events.back().id = std::move(value); return done();
      case Slot::HouseId: tree.houses.back().id = std::move(value); return done();
      case Slot::TypeName: {
        for (auto kind : {GateKind::And, GateKind::Or, GateKind::Vote, GateKind::Inhibit, GateKind::Pand,
                          GateKind::Spare, GateKind::Seq, GateKind::Fdep}) {
          if (gate_kind_name(kind) == value) {
            kind_ = kind;
            return done();
          }
        }
        return false;
      }
      case Slot::Method: return method(value) && done();
      case Slot::Ignore: return done();
      case Slot::TypeK: return not_a_threshold();
      default: return false;
    }
  }

  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }

  bool key(json::string_t& name) {
    Level& level = levels_.back();
    Slot next = Slot::Ignore;
    std::uint32_t bit = 0;
    auto is = [&](const char* member, Slot slot, std::uint32_t member_bit) {
      if (name != member) return false;
      next = slot;
      bit = member_bit;
      return true;
    };
    switch (level.frame) {
      case Frame::TreeObject:
        (void)(is("top", Slot::Top, 1) || is("gates", Slot::Gates, 2) || is("events", Slot::Events, 4) ||
               is("houses", Slot::Houses, 8) || is("task_time", Slot::TaskTime, 16) ||
               is("mc_trials", Slot::McTrials, 32) || is("solve_method", Slot::Method, 64));
        break;
      case Frame::GateObject:
        (void)(is("id", Slot::GateId, 1) || is("gate", Slot::GateType, 2) || is("inputs", Slot::Inputs, 4));
        break;
      case Frame::TypeObject: (void)(is("type", Slot::TypeName, 1) || is("k", Slot::TypeK, 2)); break;
      case Frame::EventObject:
        (void)(is("id", Slot::EventId, 1) || is("prob", Slot::Prob, 2) || is("rate", Slot::Rate, 4) ||
               is("dormancy", Slot::Dormancy, 8));
        break;
      case Frame::HouseObject: (void)(is("id", Slot::HouseId, 1) || is("state", Slot::State, 2)); break;
      case Frame::MethodObject:
        if (level.count > 0) return false;  // one member only
        method_name_ = std::move(name);
        next = Slot::MethodValue;
        break;
      default: break;  // Skip
    }
    // A member given twice is read by the document as its last value: leave
    // that to the document reader.
    if ((level.seen & bit) != 0) return false;
    level.seen |= bit;
    level.next = next;
    return true;
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  std::vector<Level> levels_;
  GateKind kind_ = GateKind::And;
  Threshold threshold_ = Threshold::Absent;
  std::uint32_t k_ = 0;
  std::string method_name_;

  Slot slot() const {
    if (levels_.empty()) return Slot::Root;
    const Level& level = levels_.back();
    const std::uint32_t i = level.count;
    switch (level.frame) {
      case Frame::TreeObject:
      case Frame::GateObject:
      case Frame::TypeObject:
      case Frame::EventObject:
      case Frame::HouseObject:
      case Frame::MethodObject: return level.next;
      case Frame::TreeArray: {
        constexpr Slot order[] = {Slot::Top,      Slot::Gates,    Slot::Events, Slot::Houses,
                                  Slot::TaskTime, Slot::McTrials, Slot::Method};
        return i < 7 ? order[i] : Slot::Invalid;
      }
      case Frame::Gates: return Slot::Gate;
      case Frame::Inputs: return Slot::Input;
      case Frame::Events: return Slot::Event;
      case Frame::Houses: return Slot::House;
      case Frame::GateArray: {
        constexpr Slot order[] = {Slot::GateId, Slot::GateType, Slot::Inputs};
        return i < 3 ? order[i] : Slot::Invalid;
      }
      case Frame::TypeArray: return i == 0 ? Slot::TypeName : i == 1 ? Slot::TypeK : Slot::Invalid;
      case Frame::EventArray: {
        constexpr Slot order[] = {Slot::EventId, Slot::Prob, Slot::Rate, Slot::Dormancy};
        return i < 4 ? order[i] : Slot::Invalid;
      }
      case Frame::HouseArray: return i == 0 ? Slot::HouseId : i == 1 ? Slot::State : Slot::Invalid;
      case Frame::Skip: return Slot::Ignore;
    }
    return Slot::Invalid;
  }

  // A value of the current container is complete.
  bool done() {
    if (!levels_.empty()) ++levels_.back().count;
    return true;
  }

  bool real(double value) {
    std::optional<double>* target = nullptr;
    switch (slot()) {
      case Slot::TaskTime: target = &tree.task_time; break;
      case Slot::Prob: target = &tree.events.back().prob; break;
      case Slot::Rate: target = &tree.events.back().rate; break;
      case Slot::Dormancy: target = &tree.events.back().dormancy; break;
      case Slot::Ignore: return done();
      default: return false;
    }
    *target = value;
    return done();
  }

  bool unsigned_value(std::uint32_t value) {
    if (slot() == Slot::McTrials) {
      tree.mc_trials = value;
    } else {
      threshold_ = Threshold::Valid;
      k_ = value;
    }
    return done();
  }

  // A threshold that is no unsigned 32-bit integer: wrong for a vote gate,
  // never read for the others.
  bool not_a_threshold() {
    threshold_ = Threshold::Invalid;
    return done();
  }

  bool method(const std::string& name) {
    if (name == "auto") tree.solve_method = SolveMethod::Auto;
    else if (name == "exact") tree.solve_method = SolveMethod::Exact;
    else if (name == "monte_carlo") tree.solve_method = SolveMethod::MonteCarlo;
    else return false;
    return true;
  }

  bool push(Frame frame) {
    levels_.push_back(Level{frame});
    return true;
  }

  bool open(bool object) {
    switch (slot()) {
      case Slot::Root: return push(object ? Frame::TreeObject : Frame::TreeArray);
      case Slot::Gates: return !object && push(Frame::Gates);
      case Slot::Events: return !object && push(Frame::Events);
      case Slot::Houses: return !object && push(Frame::Houses);
      case Slot::Inputs: return !object && push(Frame::Inputs);
      case Slot::Gate: tree.gates.emplace_back(); return push(object ? Frame::GateObject : Frame::GateArray);
      case Slot::GateType: threshold_ = Threshold::Absent; return push(object ? Frame::TypeObject : Frame::TypeArray);
      case Slot::Event: tree.events.emplace_back(); return push(object ? Frame::EventObject : Frame::EventArray);
      case Slot::House: tree.houses.emplace_back(); return push(object ? Frame::HouseObject : Frame::HouseArray);
      case Slot::Method: return object && push(Frame::MethodObject);
      case Slot::TypeK: threshold_ = Threshold::Invalid; return push(Frame::Skip);
      case Slot::Ignore: return push(Frame::Skip);
      default: return false;
    }
  }

  bool close() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!complete(level)) return false;
    return done();
  }

  // Whether a container just closed holds all the record needs.
  bool complete(const Level& level) {
    auto has = [&](std::uint32_t bits) { return (level.seen & bits) == bits; };
    switch (level.frame) {
      case Frame::TreeObject: return has(1 | 2 | 4);
      case Frame::TreeArray: return level.count >= 3;
      case Frame::GateObject: return has(1 | 2 | 4);
      case Frame::GateArray: return level.count == 3;
      case Frame::TypeObject: return has(1) && gate_type();
      case Frame::TypeArray:
        if (level.count == 0) return false;
        return (kind_ == GateKind::Vote ? level.count == 2 : level.count == 1) && gate_type();
      case Frame::EventObject: return has(1);
      case Frame::EventArray: return level.count >= 1;
      case Frame::HouseObject: return has(1 | 2);
      case Frame::HouseArray: return level.count == 2;
      case Frame::MethodObject: return level.count == 1 && method(method_name_);
      case Frame::Gates:
      case Frame::Inputs:
      case Frame::Events:
      case Frame::Houses:
      case Frame::Skip: return true;
    }
    return false;
  }

  bool gate_type() {
    if (kind_ == GateKind::Vote) {
      if (threshold_ != Threshold::Valid) return false;
      tree.gates.back().gate = GateType::of(kind_, k_);
    } else {
      tree.gates.back().gate = GateType::of(kind_);
    }
    return true;
  }
};

}  // namespace

std::optional<Tree> read_well_formed_tree_text(std::string_view text) {
  TreeReader reader;
  if (!json::sax_parse(text, &reader)) return std::nullopt;
  return std::move(reader.tree);
}

}  // namespace kolve
