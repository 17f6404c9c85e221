// analyze_process with `withoutCutSets`: a static view's reply without its
// per-set rows and with every other field unchanged; a dynamic or missing
// view is untouched; a bad flag is an argument error.
#include <gtest/gtest.h>

#include "argument_error.hpp"
#include "commands/analysis_arguments.hpp"
#include "commands/analysis_commands.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;

// T = (A and B) or C: two cut sets.
json static_tree() {
  return json::parse(R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["G","C"]},
    {"id":"G","gate":{"type":"and"},"inputs":["A","B"]}],
    "events":[{"id":"A","prob":0.1,"rate":null,"dormancy":null},{"id":"B","prob":0.2,"rate":null,"dormancy":null},
    {"id":"C","prob":0.05,"rate":null,"dormancy":null}],
    "houses":[],"task_time":null,"mc_trials":null,"solve_method":null})");
}

json process_reply(json args) {
  const CommandResult reply = analyze_process_command(args);
  EXPECT_TRUE(reply.ok()) << reply_text(reply);
  return reply_value(reply);
}

TEST(ProcessWithoutCutSets, StaticViewLosesOnlyItsSetRows) {
  const json full = process_reply(json{{"tree", static_tree()}});
  ASSERT_EQ(full.at("kind"), "static") << full.dump();
  ASSERT_EQ(full.at("cut_sets").size(), 2u);

  for (const json& flag : {json(false), json()}) {
    json args{{"tree", static_tree()}};
    if (!flag.is_null()) args["withoutCutSets"] = flag;
    EXPECT_EQ(process_reply(args), full) << flag.dump();
  }

  json trimmed = process_reply(json{{"tree", static_tree()}, {"withoutCutSets", true}});
  EXPECT_EQ(trimmed.at("cut_sets"), json::array());
  json expected = full;
  expected["cut_sets"] = json::array();
  EXPECT_EQ(trimmed, expected);
}

TEST(ProcessWithoutCutSets, BadFlagIsAnArgumentError) {
  for (const json& bad : {json("yes"), json(1), json::array({true})}) {
    auto decoded =
        decode_analysis_call(AnalysisCommand::process, json{{"tree", static_tree()}, {"withoutCutSets", bad}});
    ASSERT_FALSE(decoded.ok()) << bad.dump();
    EXPECT_TRUE(argument_error(decoded).starts_with("invalid args `withoutCutSets` for command `analyze_process`: "))
        << dump_json(error_json(decoded.error()));
  }
  // Only analyze_process reads it: beside another command it changes nothing.
  auto tree_call =
      decode_analysis_call(AnalysisCommand::tree, json{{"tree", static_tree()}, {"withoutCutSets", "yes"}});
  EXPECT_TRUE(tree_call.ok());
}

}  // namespace
}  // namespace kolve::commands
