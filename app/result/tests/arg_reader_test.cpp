// The argument errors name the key, the command and the cause in the
// bridge's words; every command's decoding goes through this reader.
#include "kolve/arg_reader.hpp"

#include <gtest/gtest.h>

namespace kolve {
namespace {

using nlohmann::json;

// The code is checked along with the text, so a refusal that goes through here has both pinned.
std::string refusal(const Error& e) {
  EXPECT_EQ(e.code, "invalid_arguments");
  return e.message;
}

// One set of arguments serves all readers; the first * or -> opens the Result, and for the
// optional readers a second step opens the optional.
TEST(ArgReader, ReadsEachKindOfArgument) {
  const json args = {{"path", "/a.kol"},   {"flag", true}, {"n", 7},      {"none", nullptr},
                     {"tree", {{"x", 1}}}, {"neg", -1},    {"frac", 2.5}, {"big", 18446744073709551615ull}};
  const ArgReader in("cmd", args);
  EXPECT_EQ(*in.string("path"), "/a.kol");
  EXPECT_EQ(*in.boolean("flag"), true);
  // The int literal 7 is stored as a signed number, so count takes its signed branch; "big" is
  // stored unsigned and takes the branch before it.
  EXPECT_EQ(*in.count("n"), 7u);
  EXPECT_EQ(*in.count("big"), 18446744073709551615ull);
  EXPECT_EQ(*in.value("tree"), (json{{"x", 1}}));
  EXPECT_EQ(*in.value("none"), json(nullptr));  // present, though null
  // A null and an absent key both read as an empty optional and not as a refusal: -> on a refused
  // Result would throw.
  EXPECT_FALSE(in.optional_string("none")->has_value());
  EXPECT_FALSE(in.optional_string("absent")->has_value());
  EXPECT_FALSE(in.optional_boolean("absent")->has_value());
  EXPECT_EQ(in.optional_boolean("flag")->value(), true);
  EXPECT_FALSE(in.optional_value("none")->has_value());
  EXPECT_EQ(**in.optional_value("n"), json(7));
  EXPECT_EQ(*in.get<int>("n"), 7);
}

TEST(ArgReader, RefusesWithTheBridgesTexts) {
  const json args = {
      {"n", 5}, {"s", "x"}, {"neg", -3}, {"frac", 2.5}, {"list", json::array()}, {"map", json::object()}};
  const ArgReader in("write_file", args);
  struct Case {
    Error error;
    const char* text;
  };
  // Each error() here needs a refusal: on a Result that holds a value std::get<1> throws, which
  // ends the test before the comparisons.
  const Case cases[] = {
      {in.string("path").error(),
       "invalid args `path` for command `write_file`: command write_file missing required key path"},
      {in.string("n").error(),
       "invalid args `n` for command `write_file`: invalid type: integer `5`, expected a string"},
      {in.boolean("s").error(),
       "invalid args `s` for command `write_file`: invalid type: string \"x\", expected a boolean"},
      {in.optional_string("list").error(),
       "invalid args `list` for command `write_file`: invalid type: sequence, expected a string"},
      {in.optional_boolean("map").error(),
       "invalid args `map` for command `write_file`: invalid type: map, expected a boolean"},
      {in.count("neg").error(),
       "invalid args `neg` for command `write_file`: invalid value: integer `-3`, expected u64"},
      {in.count("frac").error(),
       "invalid args `frac` for command `write_file`: invalid type: floating point `2.5`, expected u64"},
      {in.value("absent").error(),
       "invalid args `absent` for command `write_file`: command write_file missing required key absent"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.error), c.text);
  // The type reader's own message is the cause.
  const std::string cause = refusal(in.get<int>("s").error());
  // rfind from position 0 can match at the start alone, so this pins the prefix and leaves the
  // type reader's wording open.
  EXPECT_EQ(cause.rfind("invalid args `s` for command `write_file`: ", 0), 0u) << cause;
}

// find answers nullptr for null, array and text alike, so a required reader says that the key is
// missing instead of complaining about the type of the arguments as a whole.
TEST(ArgReader, ArgumentsThatAreNoObjectHaveNoKeys) {
  for (const json& args : {json(nullptr), json::array({1, 2}), json("path")}) {
    const ArgReader in("read_file", args);
    EXPECT_EQ(in.find("path"), nullptr);
    EXPECT_EQ(refusal(in.string("path").error()),
              "invalid args `path` for command `read_file`: command read_file missing required key path");
    EXPECT_FALSE(in.optional_string("path")->has_value());
  }
}

}  // namespace
}  // namespace kolve
