/*
 * Pins down which errors validate() reports for a tree and in what order. Each expected list is
 * compared whole, so moving a check breaks tests even when the same errors are still found. The
 * trees come from the shared builders, many of them broken on purpose, and chain() makes the deep
 * ones for the depth and repeated-id tests. The last test builds errors directly and fixes their
 * JSON text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kolve/model.hpp"
#include "tree_builders.hpp"

namespace kolve {
namespace {

using VE = ValidationError;

using namespace kolve::testing;

TEST(Validate, ValidTreeHasNoErrors) {
  // Each value sits on the edge of what is allowed: probabilities 0 and 1, rate 0, dormancy 1 and
  // task time 0. The repeated input counts twice, so k = 2 fits, and event b may stay unused.
  Tree t = make_tree("T", {gate("T", GateKind::Vote, {"a", "a"}, 2)}, {ev("a", 0.0), ev("b", 1.0, 0.0, 1.0)}, {}, 0.0);
  EXPECT_TRUE(validate(t).empty());
}

TEST(Validate, NoGatesAndTopNamingAnEvent) {
  EXPECT_EQ(validate(make_tree("T")), ValidationErrors{VE::top_not_gate()});
  // Both a and h exist, but as an event and a house, and the top must be a gate.
  Tree t = make_tree("a", {gate("T", GateKind::Or, {"a"})}, {ev("a")}, {HouseEvent{"h", true}});
  EXPECT_EQ(validate(t), ValidationErrors{VE::top_not_gate()});
  t.top = "h";
  EXPECT_EQ(validate(t), ValidationErrors{VE::top_not_gate()});
}

TEST(Validate, DuplicateIdsInWalkOrder) {
  Tree t = make_tree("X",
                     {gate("X", GateKind::Or, {"a"}), gate("X", GateKind::Or, {"a"}), gate("Y", GateKind::Or, {"a"}),
                      gate("X", GateKind::Or, {"a"})},
                     {ev("Y"), ev("a")}, {HouseEvent{"a", true}});
  // Three gates X (two errors), event Y after gate Y, house a after event a. The repeated
  // gate id also keeps gates from being all removed: no depth test, no cycle.
  EXPECT_EQ(validate(t), (ValidationErrors{VE::duplicate_id("X"), VE::duplicate_id("X"), VE::duplicate_id("Y"),
                                           VE::duplicate_id("a")}));
}

TEST(Validate, GateChecksInOrder) {
  // Errors are grouped by gate: emptiness first, then arity or k, then the inputs one by one. V
  // has k = 1 with no inputs, so it gets two errors. In S2 the unknown zz gives only unknown_ref,
  // while the house h exists but is not a basic event. P has a single input and is accepted.
  Tree t = make_tree(
      "T",
      {gate("T", GateKind::Or, {"V", "I", "S", "Q", "F", "P", "S2", "I2", "S3", "A"}), gate("V", GateKind::Vote, {}, 1),
       gate("I", GateKind::Inhibit, {}), gate("S", GateKind::Spare, {"V"}), gate("Q", GateKind::Seq, {"a"}),
       gate("F", GateKind::Fdep, {}), gate("P", GateKind::Pand, {"a"}), gate("S2", GateKind::Spare, {"a", "zz", "h"}),
       gate("I2", GateKind::Inhibit, {"a", "nope"}), gate("S3", GateKind::Spare, {}), gate("A", GateKind::And, {})},
      {ev("a")}, {HouseEvent{"h", false}});
  EXPECT_EQ(validate(t),
            (ValidationErrors{VE::empty_gate("V"), VE::vote_k_out_of_range("V"), VE::empty_gate("I"),
                              VE::inhibit_arity("I"), VE::spare_arity("S"), VE::spare_input_not_basic("S", "V"),
                              VE::seq_arity("Q"), VE::empty_gate("F"), VE::fdep_arity("F"), VE::unknown_ref("S2", "zz"),
                              VE::spare_input_not_basic("S2", "h"), VE::unknown_ref("I2", "nope"), VE::empty_gate("S3"),
                              VE::spare_arity("S3"), VE::empty_gate("A")}));
}

TEST(Validate, NumberChecksInStepOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  // Events a and c each have a bad probability and a bad rate, and each is listed twice, with the
  // dormancy and task time errors in between. Negative zero passes as probability, rate and
  // dormancy.
  Tree t = make_tree("T", {gate("T", GateKind::Or, {"a", "b", "c", "d"})},
                     {ev("a", 1.5, -2.0), ev("b", -0.0, -0.0, 1.5),
                      ev("c", std::numeric_limits<double>::quiet_NaN(), inf), ev("d", {}, 1.0, -0.0)});
  EXPECT_EQ(validate(t),
            (ValidationErrors{VE::prob_out_of_range("a"), VE::prob_out_of_range("c"), VE::dormancy_out_of_range("b"),
                              VE::missing_task_time(), VE::prob_out_of_range("a"), VE::prob_out_of_range("c")}));
  // One event with a rate is enough to require a task time; a negative or NaN one gives the same
  // error as none at all.
  t.events = {ev("a", {}, 1.0), ev("b"), ev("c"), ev("d")};
  t.task_time = -1.0;
  EXPECT_EQ(validate(t), ValidationErrors{VE::missing_task_time()});
  t.task_time = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(validate(t), ValidationErrors{VE::missing_task_time()});
  t.task_time = 0.0;
  EXPECT_TRUE(validate(t).empty());
  t.events = {ev("a"), ev("b"), ev("c"), ev("d")};
  t.task_time = -1.0;  // no rates: the task time is not looked at
  EXPECT_TRUE(validate(t).empty());
}

TEST(Validate, CycleAndOnlyTheCycle) {
  // T leads into the loop but is not on it, so only G, which lists itself, is reported.
  Tree t = make_tree("T", {gate("T", GateKind::Or, {"a", "G"}), gate("G", GateKind::And, {"G", "a"})}, {ev("a")});
  EXPECT_EQ(validate(t), ValidationErrors{VE::cycle("G")});
}

// Builds a line of or-gates ending in event e: chain(3, true) gives C0 over C1 over C2 over e,
// with C0 as top. The length must be at least 1 when reachable, or the top names no gate.
Tree chain(std::size_t length, bool reachable) {
  Tree t;
  t.events = {ev("e")};
  for (std::size_t i = 0; i < length; ++i) {
    std::string next = i + 1 < length ? "C" + std::to_string(i + 1) : "e";
    t.gates.push_back(gate("C" + std::to_string(i), GateKind::Or, {next}));
  }
  if (reachable) {
    t.top = "C0";
  } else {
    // The top sits directly on e, so the whole chain stays in the gate list but out of the top's
    // reach.
    t.gates.push_back(gate("T", GateKind::Or, {"e"}));
    t.top = "T";
  }
  return t;
}

TEST(Validate, DepthLimit) {
  // 2000 gates in a line pass and 2001 do not. The error carries the limit, not the depth found,
  // and a chain the top never reaches counts too.
  EXPECT_TRUE(validate(chain(2000, true)).empty());
  EXPECT_EQ(validate(chain(2001, true)), ValidationErrors{VE::too_deep(2000)});
  EXPECT_EQ(validate(chain(2001, false)), ValidationErrors{VE::too_deep(2000)});
}

TEST(Validate, RepeatedGateIdNeverGivesDepthButMayGiveCycle) {
  Tree deep = chain(2001, true);
  // The copied gate is C2000, the one above e. Without the copy this tree gives too_deep(2000), as
  // in DepthLimit.
  deep.gates.push_back(deep.gates.back());  // same id twice
  EXPECT_EQ(validate(deep), ValidationErrors{VE::duplicate_id("C2000")});
  // An earlier entry with id G lists H; the last entry with id G does not: H keeps a count.
  Tree t = make_tree("T",
                     {gate("T", GateKind::Or, {"G"}), gate("G", GateKind::Or, {"H"}), gate("H", GateKind::Or, {"a"}),
                      gate("G", GateKind::Or, {"a"})},
                     {ev("a")});
  EXPECT_EQ(validate(t), (ValidationErrors{VE::duplicate_id("G"), VE::cycle("H")}));
}

TEST(ValidationErrorJson, TaggedByKindWithFields) {
  // The text is compared byte for byte, so key order and the lack of spaces matter. For
  // too_many_states the limit written follows the StateLimit, 16 for spares and 4096 for states,
  // while the count is written as given.
  EXPECT_EQ(write_validation_errors({VE::top_not_gate(), VE::unknown_ref("G", "x"), VE::too_deep(2000),
                                     VE::too_many_cut_sets(100001), VE::spare_input_not_basic("S", "h"), VE::cycle("G"),
                                     VE::duplicate_id("a"), VE::too_many_states(StateLimit::Spares, 17),
                                     VE::too_many_states(StateLimit::States, 4096)}),
            R"([{"kind":"top_not_gate"},{"kind":"unknown_ref","from":"G","to":"x"},{"kind":"too_deep","limit":2000},)"
            R"({"kind":"too_many_cut_sets","count":100001},{"kind":"spare_input_not_basic","gate":"S","input":"h"},)"
            R"({"kind":"cycle","at":"G"},{"kind":"duplicate_id","id":"a"},)"
            R"({"kind":"too_many_states","count":17,"state_limit":"spares","limit":16},)"
            R"({"kind":"too_many_states","count":4096,"state_limit":"states","limit":4096}])");
}

}  // namespace
}  // namespace kolve
