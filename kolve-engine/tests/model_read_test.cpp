/*
 * Checks how JSON becomes a Tree, in the object form, the positional array form and mixtures of
 * both. The first tests pin down what is accepted, what is refused and which values are kept for
 * validation to judge. The later ones hold the text reader, read_tree_text, against read_tree on a
 * parsed nlohmann document, for chosen texts and for randomly edited trees. The small helpers at
 * the top turn a read result into a tree or a yes or no, while outcome and expect_as_document
 * carry the comparison of the two readers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "kolve/model.hpp"

namespace kolve {
namespace {

TreeReadResult read(const char* text) { return read_tree_text(text); }
bool accepted(const char* text) { return std::holds_alternative<Tree>(read(text)); }
// A refused text is reported with its message and gives an empty Tree, so the test goes on; check
// the sizes before indexing into the result.
Tree tree_of(const char* text) {
  auto r = read(text);
  if (auto* message = std::get_if<std::string>(&r)) ADD_FAILURE() << text << ": " << *message;
  return std::holds_alternative<Tree>(r) ? std::get<Tree>(r) : Tree{};
}

TEST(ReadTree, MinimalObjectAndArrayFormsAgree) {
  Tree object = tree_of(R"({"top":"T","gates":[],"events":[]})");
  Tree array = tree_of(R"(["T",[],[]])");
  EXPECT_EQ(object, array);
  EXPECT_EQ(object.top, "T");
  EXPECT_TRUE(object.houses.empty());
  EXPECT_FALSE(object.task_time || object.mc_trials || object.solve_method);
}

// Reading checks form, not ranges: the probability 2 and the rate -1 are kept as given. Unknown
// members (label, x) are ignored, and so is k on a gate that is not a vote. A repeated input stays
// repeated, since it counts for a vote.
TEST(ReadTree, FullObjectForm) {
  Tree t = tree_of(R"({"top":"T","label":"ignored",
    "gates":[{"id":"T","gate":{"type":"vote","k":2},"inputs":["a","b","a"],"x":1},
             {"id":"G","gate":{"type":"and","k":3},"inputs":[]}],
    "events":[{"id":"a","prob":2},{"id":"b","prob":null,"rate":-1,"dormancy":0.5}],
    "houses":[{"id":"h","state":true}],
    "task_time":10,"mc_trials":0,"solve_method":"monte_carlo"})");
  ASSERT_EQ(t.gates.size(), 2u);
  EXPECT_EQ(t.gates[0].gate, GateType::of(GateKind::Vote, 2));
  EXPECT_EQ(t.gates[0].inputs, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(t.gates[1].gate, GateType::of(GateKind::And));
  EXPECT_EQ(t.events[0].prob, 2.0);
  EXPECT_FALSE(t.events[1].prob);
  EXPECT_EQ(t.events[1].rate, -1.0);
  EXPECT_EQ(t.events[1].dormancy, 0.5);
  EXPECT_EQ(t.houses[0].state, true);
  EXPECT_EQ(t.task_time, 10.0);
  // A given 0 is a value and must not be taken for an absent setting.
  EXPECT_EQ(t.mc_trials, 0u);
  EXPECT_EQ(t.solve_method, SolveMethod::MonteCarlo);
}

// In the array form the position decides the meaning: top, gates, events, houses, task_time,
// mc_trials, solve_method, and for an event id, prob, rate, dormancy. Trailing optional entries
// may be left out, while a null holds the place of a skipped one, as in ["b",0.5,null,1], which
// has a dormancy but no rate.
TEST(ReadTree, ArrayFormsOfRecords) {
  Tree t = tree_of(R"(["T",[["T",["vote",1],["a","a"]],["G",["pand"],["a"]]],[["a"],["b",0.5,null,1]],
                        [["h",false]],null,7,{"exact":null}])");
  EXPECT_EQ(t.gates[0].gate, GateType::of(GateKind::Vote, 1));
  EXPECT_EQ(t.gates[0].inputs.size(), 2u);
  EXPECT_EQ(t.gates[1].gate.kind, GateKind::Pand);
  EXPECT_EQ(t.events[1].prob, 0.5);
  EXPECT_EQ(t.events[1].dormancy, 1.0);
  EXPECT_FALSE(t.task_time);
  EXPECT_EQ(t.mc_trials, 7u);
  // A method may be written as a string or as an object with that one member set to null.
  EXPECT_EQ(t.solve_method, SolveMethod::Exact);
  // The object form round-trips through the writer used by tools and tests.
  auto again = read_tree(nlohmann::json::parse(tree_to_json(t).dump()));
  EXPECT_EQ(std::get<Tree>(again), t);
}

// Null means absent for these three settings, unlike houses, where null is refused. The trial
// count goes up to 4294967295, the largest 32-bit unsigned value, and -0 counts as 0. A vote with
// k = 0 is also well formed for the reader.
TEST(ReadTree, NullSettingsReadAsAbsent) {
  Tree t = tree_of(R"({"top":"T","gates":[],"events":[],"task_time":null,"mc_trials":null,"solve_method":null})");
  EXPECT_FALSE(t.task_time || t.mc_trials || t.solve_method);
  EXPECT_TRUE(accepted(R"({"top":"T","gates":[],"events":[],"mc_trials":4294967295})"));
  EXPECT_EQ(tree_of(R"({"top":"T","gates":[],"events":[],"mc_trials":-0})").mc_trials, 0u);
  EXPECT_TRUE(accepted(R"({"top":"T","gates":[{"id":"V","gate":{"type":"vote","k":0},"inputs":[]}],"events":[]})"));
}

TEST(ReadTree, Rejections) {
  // Each text has one defect, so a case that starts to pass points at one rule. Trial counts must
  // be written as integers, so 2.0 and 2e0 fail although their value is whole, and 4294967296 is
  // one too large. Names are case sensitive. The array forms are stricter than the objects:
  // ["and",1] is refused, though an object gate may carry a k that is ignored, and an event takes
  // at most four entries and the whole tree three to seven.
  const char* bad[] = {
      R"({"gates":[],"events":[]})",                          // top missing
      R"({"top":null,"gates":[],"events":[]})",               // top null
      R"({"top":"T","gates":[],"events":[],"houses":null})",  // houses null
      R"({"top":"T","events":[]})",                           // gates missing
      R"({"top":"T","gates":[],"events":[],"mc_trials":-1})",
      R"({"top":"T","gates":[],"events":[],"mc_trials":4294967296})",
      R"({"top":"T","gates":[],"events":[],"mc_trials":2.0})",
      R"({"top":"T","gates":[],"events":[],"mc_trials":2e0})",
      R"({"top":"T","gates":[],"events":[],"solve_method":"Monte_Carlo"})",
      R"({"top":"T","gates":[],"events":[],"solve_method":{"exact":1}})",
      R"({"top":"T","gates":[],"events":[],"solve_method":{"exact":null,"auto":null}})",
      R"({"top":"T","gates":[],"events":[],"task_time":"1"})",
      R"({"top":"T","gates":[{"id":"T","gate":{"type":"vote"},"inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"type":"AND"},"inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"}}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":null}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":"and","inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[["T",["vote"],[]]],"events":[]})",
      R"({"top":"T","gates":[["T",["and",1],[]]],"events":[]})",
      R"({"top":"T","gates":[["T",["and"]]],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"type":"and"},"inputs":[1]}],"events":[]})",
      R"({"top":"T","gates":[],"events":["a"]})",
      R"({"top":"T","gates":[],"events":[3]})",
      R"({"top":"T","gates":[],"events":[{"id":"a","prob":"0.1"}]})",
      R"({"top":"T","gates":[],"events":[["a",0.1,null,null,null]]})",
      R"({"top":"T","gates":[],"events":[{"prob":0.1}]})",
      R"({"top":"T","gates":[],"events":[],"houses":[{"id":"h"}]})",
      R"({"top":"T","gates":[],"events":[],"houses":[{"id":"h","state":1}]})",
      R"({"top":"T","gates":[],"events":[],"houses":[["h"]]})",
      R"(["T",[]])",
      R"(["T",[],[],[],null,null,null,null])",
      R"(["T",[],[],null])",
      R"("T")",
      R"({"top":"T",)",
  };
  for (const char* text : bad) {
    auto r = read(text);
    // Fatal, because std::get on the next line would throw if the text had been accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << text;
    EXPECT_FALSE(std::get<std::string>(r).empty());
  }
}

TEST(ReadTree, NumbersBeyondADoubleAreValuesOutOfRange) {
  // The reader keeps them as infinite values; validation names the event.
  const Tree t = tree_of(R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["a","b","c"]}],
    "events":[{"id":"a","prob":1e999},{"id":"b","rate":-1E+999},{"id":"c","prob":0.5,"note":"1e999 \\\" 1e999"}],
    "task_time":1e-999})");
  // Too large a number becomes infinity with its sign, and one too small, such as 1e-999, becomes
  // 0. The note of event c holds number-like text around an escaped backslash and an escaped
  // quote: a scan that loses track of the string's end there would take its content for numbers.
  EXPECT_EQ(t.events[0].prob, std::numeric_limits<double>::infinity());
  EXPECT_EQ(t.events[1].rate, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(t.events[2].prob, 0.5);
  EXPECT_EQ(t.task_time, 0.0);
  // Both infinite values are reported, in event order, and an infinite rate gives the same error
  // kind as an infinite probability.
  EXPECT_EQ(validate(t),
            (ValidationErrors{ValidationError::prob_out_of_range("a"), ValidationError::prob_out_of_range("b")}));
  // A string that happens to look like the marker stays a string.
  const Tree named = tree_of(R"({"top":"kolve-overflow+","gates":[],"events":[{"id":"x","prob":1e400}]})");
  EXPECT_EQ(named.top, "kolve-overflow+");
  EXPECT_EQ(named.events[0].prob, std::numeric_limits<double>::infinity());
  // Still not JSON: a broken text with an overflowing number in it.
  EXPECT_FALSE(accepted(R"({"top":"T","gates":[],"events":[{"id":"x","prob":1e999})"));
}

// What reading the parsed document gives: the tree or the message. The text
// reader must give the same for every text that is JSON.
std::string outcome(const TreeReadResult& r) {
  // The prefixes keep a message from ever equalling a written tree. Messages are compared too, so
  // both readers must refuse a text in the same words.
  if (const auto* message = std::get_if<std::string>(&r)) return "error: " + *message;
  return "tree: " + tree_to_json(std::get<Tree>(r)).dump();
}

// For text that is not JSON only a refusal is required, since there is no document whose message
// could be compared. Numbers beyond a double do not belong here: nlohmann discards such a text,
// while read_tree_text reads them as infinite.
void expect_as_document(const std::string& text) {
  // The last argument turns exceptions off, so a broken text comes back as a discarded value
  // instead of ending the test.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  const TreeReadResult direct = read_tree_text(text);
  if (value.is_discarded()) {
    EXPECT_TRUE(std::holds_alternative<std::string>(direct)) << text;
    return;
  }
  const TreeReadResult document = read_tree(value);
  EXPECT_EQ(outcome(direct), outcome(document)) << text;
  if (std::holds_alternative<Tree>(direct) && std::holds_alternative<Tree>(document)) {
    EXPECT_TRUE(std::get<Tree>(direct) == std::get<Tree>(document)) << text;  // -0 and 0 told apart too
  }
}

TEST(ReadTreeText, ReadsAsTheDocumentDoes) {
  // Valid and broken texts are mixed, as expect_as_document decides which rule applies. The
  // integers sit at the edges of 64 bits: 18446744073709551615 still fits an unsigned integer,
  // 18446744073709551616 does not and is parsed as a double, as is -9223372036854775809, one below
  // the signed range. The byte order mark in front of one text is skipped by the JSON parser.
  const char* texts[] = {
      // members twice: the document keeps the last one
      R"({"top":"T","top":"U","gates":[],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"type":"and","type":"or"},"inputs":["a"]}],"events":[]})",
      R"({"top":"T","gates":[],"events":[{"id":"a","prob":0.1,"prob":0.2}]})",
      R"({"top":"T","gates":[],"events":[],"solve_method":{"auto":null,"auto":null}})",
      R"({"top":"T","x":{"y":[1,{"z":null}]},"x":2,"gates":[],"events":[]})",
      // the threshold before the type, on a vote and on another gate
      R"({"top":"T","gates":[{"inputs":["a"],"gate":{"k":1,"type":"vote"},"id":"T"}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"k":{"a":[1]},"type":"or"},"inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"k":-1,"type":"vote"},"inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"k":-0,"type":"vote"},"inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[{"id":"T","gate":{"k":1.0,"type":"vote"},"inputs":[]}],"events":[]})",
      R"({"top":"T","gates":[["T",["vote",4294967296],[]]],"events":[]})",
      R"({"top":"T","gates":[["T",["or",{}],[]]],"events":[]})",
      R"({"top":"T","gates":[["T",[],[]]],"events":[]})",
      // numbers: integers, negative zero, big integers read as doubles
      R"({"top":"T","gates":[],"events":[{"id":"a","prob":-0,"rate":18446744073709551616,"dormancy":-0.0}]})",
      R"({"top":"T","gates":[],"events":[["a",1,-9223372036854775809,1e-999]],"task_time":-0})",
      R"({"top":"T","gates":[],"events":[],"mc_trials":18446744073709551615})",
      "\xEF\xBB\xBF {\"top\":\"T\",\"gates\":[],\"events\":[]} \n",
      R"({"top":"T","gates":[],"events":[]} x)",
      R"({"top":"\u00e9\ud83d\ude00\"","gates":[],"events":[]})",
      R"(["T",[],[],[["h",true]],1,2,"auto"])",
      R"(["T",[],[],[],null,null,null,null])",
      R"([])",
      R"(null)",
  };
  for (const char* text : texts) expect_as_document(text);
}

// Random edits of a tree that uses every form: values replaced, members and
// elements removed or added, as JSON values (a parsed copy edited and
// written back, with its members in order).
TEST(ReadTreeText, ReadsEditedTreesAsTheDocumentDoes) {
  using nlohmann::ordered_json;
  // ordered_json keeps members as written, where plain json would sort them by name. That order
  // matters to a reader working straight from the text: gate V gives k before it is known to be a
  // vote.
  const ordered_json base = ordered_json::parse(R"({"top":"T","note":[{"id":"x"}],
    "gates":[{"id":"T","gate":{"type":"or"},"inputs":["V","A","h"]},
             {"id":"V","gate":{"k":2,"type":"vote"},"inputs":["a","b","c"]},
             ["A",["and"],["a","b"]],["W",["vote",1],["c"]],
             {"id":"P","gate":["pand"],"inputs":["a","b"]}],
    "events":[{"id":"a","prob":0.1},{"id":"b","prob":null,"rate":2,"dormancy":0.5},["c",0.25],["d",null,1,null]],
    "houses":[{"id":"h","state":false},["g",true]],
    "task_time":10,"mc_trials":100,"solve_method":{"exact":null}})");
  // Values for any place in the tree: scalars of each JSON type, the 32-bit limit and the number
  // after it, empty containers, and pieces that are valid in one place and wrong in another, such
  // as a whole event or a gate type.
  const std::vector<ordered_json> pool = {nullptr,
                                          true,
                                          false,
                                          0,
                                          -0,
                                          -1,
                                          1,
                                          2,
                                          4294967295u,
                                          4294967296u,
                                          0.5,
                                          -0.0,
                                          2.0,
                                          "T",
                                          "a",
                                          "vote",
                                          "and",
                                          "auto",
                                          "x",
                                          ordered_json::array(),
                                          ordered_json::object(),
                                          ordered_json::parse(R"(["a"])"),
                                          ordered_json::parse(R"({"type":"and"})"),
                                          ordered_json::parse(R"(["vote",2])"),
                                          ordered_json::parse(R"({"id":"e","prob":1})"),
                                          ordered_json::parse(R"({"monte_carlo":null})")};
  // Member names the reader knows, plus y, which it does not, so an added member may overwrite a
  // value, land in the wrong record or be ignored.
  const std::vector<std::string> keys = {"id",     "gate",      "inputs",    "type",         "k",     "prob",
                                         "rate",   "dormancy",  "state",     "top",          "gates", "events",
                                         "houses", "task_time", "mc_trials", "solve_method", "exact", "y"};
  // The fixed seed repeats the same edits on every run. The distribution's algorithm is left to
  // the standard library, so another library may give other edits.
  std::mt19937 random(25);
  // Gives an index from 0 to n - 1. n must not be 0, as n - 1 would wrap around to the largest
  // value.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int round = 0; round < 4000; ++round) {
    ordered_json tree = base;
    // One to three edits, each working on the result of the one before.
    for (std::size_t edits = 1 + pick(3); edits > 0; --edits) {
      // Collected anew for each edit, because replacing, removing or adding a value can leave
      // earlier pointers dangling. The root is in the list, so it is never empty and the whole
      // tree may itself be replaced.
      std::vector<ordered_json*> values;
      std::vector<ordered_json*> stack = {&tree};
      while (!stack.empty()) {
        ordered_json* v = stack.back();
        stack.pop_back();
        values.push_back(v);
        if (v->is_structured())
          for (auto& child : *v) stack.push_back(&child);
      }
      ordered_json& v = *values[pick(values.size())];
      const std::size_t action = pick(3);
      // A scalar has nothing to remove or extend, so it is replaced whatever the action. An empty
      // container drawn for removal falls through to the branches that add, which keeps pick away
      // from a size of 0.
      if (action == 0 || !v.is_structured()) {
        v = pool[pick(pool.size())];
      } else if (action == 1 && !v.empty()) {
        if (v.is_array()) v.erase(pick(v.size()));
        else v.erase(std::next(v.begin(), static_cast<std::ptrdiff_t>(pick(v.size()))).key());
      } else if (v.is_array()) {
        v.push_back(pool[pick(pool.size())]);
      } else {
        // An existing member is overwritten in its place; a new one goes to the end of the object.
        v[keys[pick(keys.size())]] = pool[pick(pool.size())];
      }
    }
    // The edits work on JSON values and the pool holds only finite numbers, so the dumped text
    // always parses and each round compares both readers in full.
    expect_as_document(tree.dump());
  }
}

}  // namespace
}  // namespace kolve
