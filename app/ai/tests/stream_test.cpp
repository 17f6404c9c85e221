/*
 * Drives the stream code from raw chunks to the JSON events handed to a sink. Tests feed chunks to
 * stream_step, which acts on completed lines and carries the unfinished rest in the state, and
 * then close with finish_stream unless the end marker has already done so. Text goes out as it
 * arrives, while tool calls, usage and sources are gathered and sent just before the done event.
 * The last tests cover the explanation for a reply that is no event stream and the joining of tool
 * call fragments.
 */
#include <gtest/gtest.h>

#include "kolve/ai/dashscope.hpp"
#include "kolve/ai/openai.hpp"
#include "kolve/ai/stream.hpp"

using namespace kolve::ai;

namespace {

// Keeps the events in the order sent. The sink captures `this`, so the recorder must neither move
// nor die while a sink made from it is in use.
struct Recorder {
  std::vector<std::string> events;
  ChannelSink sink() {
    return [this](const std::string& json) {
      events.push_back(json);
      return true;
    };
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const auto& e : events) k.push_back(Json::parse(e)["kind"]);
    return k;
  }
};

// Ends in a single line feed. The blank line that normally closes an event is left out, because
// each line is handled by itself.
std::string chunk_line(const std::string& content) {
  return "data: " + Json{{"choices", Json::array({Json{{"delta", Json{{"content", content}}}}})}}.dump() + "\n";
}

// Holds what must survive from one chunk to the next: the parser state, bound to the OpenAI
// provider, and the `streamed` flag, which stream_step turns true once text has gone out.
struct StreamRun {
  Recorder rec;
  StreamState state{openai_provider()};
  bool streamed = false;
  StepOutcome step(const std::string& chunk) {
    ChannelSink sink = rec.sink();
    return stream_step(state, chunk, streamed, sink);
  }
  void finish() {
    ChannelSink sink = rec.sink();
    finish_stream(state, streamed, sink);
  }
};

}  // namespace

TEST(StreamStep, LinesAcrossChunksCrlfAndDataPrefixes) {
  StreamRun run;
  // Two forms of the prefix must work, with and without a space after the colon. In between stand
  // lines that must be passed over: a blank one, other fields, a comment and an upper-case
  // `DATA:`.
  std::string all = chunk_line("a") + "\r\n" + "event: x\nid: 1\n: comment\nDATA: {}\n" +
                    "data:" + Json{{"choices", Json::array({Json{{"delta", Json{{"content", "b"}}}}})}}.dump() +
                    "\r\n" + chunk_line("\xE4\xB8\xAD");
  // Cut the stream into 3-byte chunks: lines and characters straddle chunks.
  for (size_t i = 0; i < all.size(); i += 3) EXPECT_EQ(run.step(all.substr(i, 3)).kind, StepOutcome::Kind::Continue);
  run.finish();
  ASSERT_EQ(run.rec.events.size(), 4u);
  EXPECT_EQ(run.rec.events[0], R"({"kind":"delta","text":"a"})");
  EXPECT_EQ(run.rec.events[1], R"({"kind":"delta","text":"b"})");
  EXPECT_EQ(run.rec.events[2], "{\"kind\":\"delta\",\"text\":\"\xE4\xB8\xAD\"}");
  // No chunk carried a finish reason, so the field is written as null instead of being left out.
  EXPECT_EQ(run.rec.events[3], R"({"kind":"done","finish_reason":null})");
  EXPECT_TRUE(run.streamed);
}

TEST(StreamStep, ALoneCarriageReturnIsNoLineEndAndTheLastLineNeedsALineFeed) {
  StreamRun run;
  run.step(chunk_line("a").substr(0, chunk_line("a").size() - 1) + "\r" + chunk_line("b"));
  run.step(chunk_line("tail").substr(0, chunk_line("tail").size() - 1));  // no final line feed
  run.finish();
  // "a\r" + "data: b" form one line that is not valid JSON; "tail" is never cut.
  EXPECT_EQ(run.rec.kinds(), std::vector<std::string>{"done"});
}

TEST(StreamStep, ToolCallsUsageAndDoneCloseTheStreamInOrder) {
  StreamRun run;
  auto line = [](const Json& chunk) { return "data: " + chunk.dump() + "\n\n"; };
  // The fragments arrive with index 1 first and then interleave. Joined by index, call 0 gets "{"
  // + "}" = "{}" and call 1 gets "[1" + "]" = "[1]".
  std::string s;
  s += line(Json::parse(
      R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"b","function":{"name":"g","arguments":"[1"}}]}}]})"));
  s += line(Json::parse(
      R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"f","arguments":"{"}}]}}]})"));
  // The empty id must not overwrite the "a" received before it.
  s +=
      line(Json::parse(R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"","function":{"arguments":"}"}}]}}]})"));
  s += line(Json::parse(R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"]"}}]}}]})"));
  s += line(Json::parse(R"({"choices":[],"usage":{"prompt_tokens":1,"completion_tokens":1}})"));
  s += line(Json::parse(R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}],"usage":{"prompt_tokens":12}})"));
  s += "data: [DONE]\n\n";
  // This line sits in the same chunk as the end marker, so the step has to stop in the middle of
  // its input for the text to stay unseen.
  s += chunk_line("after the end");
  EXPECT_EQ(run.step(s).kind, StepOutcome::Kind::Finished);
  ASSERT_EQ(run.rec.events.size(), 3u);
  // Calls are listed by index, not by arrival, so "a" precedes "b".
  EXPECT_EQ(
      run.rec.events[0],
      R"({"kind":"tool_calls","calls":[{"id":"a","name":"f","arguments":"{}"},{"id":"b","name":"g","arguments":"[1]"}]})");
  // The later usage replaces the earlier one as a whole: completion is 0 and does not keep the 1
  // from the line before.
  EXPECT_EQ(run.rec.events[1], R"({"kind":"usage","prompt":12,"completion":0,"cached":0})");
  EXPECT_EQ(run.rec.events[2], R"({"kind":"done","finish_reason":"tool_calls"})");
  run.finish();  // a second close sends nothing
  EXPECT_EQ(run.rec.events.size(), 3u);
  // The finished state lasts: a later chunk gets the same outcome and produces no event.
  EXPECT_EQ(run.step(chunk_line("late")).kind, StepOutcome::Kind::Finished);
  EXPECT_EQ(run.rec.events.size(), 3u);
}

TEST(StreamStep, LastSourcesListWinsAndComesBeforeDone) {
  Recorder rec;
  // Search results come in this provider's format, so the test builds its own state instead of
  // using StreamRun.
  StreamState state(dashscope_provider());
  bool streamed = false;
  ChannelSink sink = rec.sink();
  std::string s =
      "data:" +
      Json::parse(
          R"({"output":{"search_info":{"search_results":[{"index":1,"title":"old"}]},"choices":[{"message":{"content":"x"}}]}})")
          .dump() +
      "\n" + "data:" +
      Json::parse(
          R"({"output":{"search_info":{"search_results":[{"index":2,"title":"new"}]}},"usage":{"input_tokens":5}})")
          .dump() +
      "\n";
  EXPECT_EQ(stream_step(state, s, streamed, sink).kind, StepOutcome::Kind::Continue);
  finish_stream(state, streamed, sink);
  EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"delta", "usage", "sources", "done"}));
  // The second list replaces the first and is not appended to it. Fields absent from the result
  // become empty strings.
  EXPECT_EQ(rec.events[2], R"({"kind":"sources","sources":[{"index":2,"title":"new","url":"","site_name":""}]})");
}

TEST(StreamStep, ProviderErrorStopsTheLineAndSendsNothing) {
  Recorder rec;
  StreamState state(dashscope_provider());
  bool streamed = false;
  ChannelSink sink = rec.sink();
  // The second line alone would produce a delta. The error on the first line ends the step before
  // that line is reached, which is why `streamed` stays false.
  StepOutcome out = stream_step(state,
                                "data: {\"code\":\"Bad\",\"message\":\"m\"}\ndata: "
                                "{\"output\":{\"choices\":[{\"message\":{\"content\":\"x\"}}]}}\n",
                                streamed, sink);
  EXPECT_EQ(out.kind, StepOutcome::Kind::ProviderError);
  // Code and message are joined by a fullwidth colon (U+FF1A), written here as its three bytes.
  EXPECT_EQ(out.message, "Bad\xEF\xBC\x9Am");
  EXPECT_TRUE(rec.events.empty());
  EXPECT_FALSE(streamed);
}

TEST(StreamStep, FourMebibyteCapCountsCarriedTextPlusTheNewChunk) {
  // One chunk of more than 4 MiB fails even when it holds short lines.
  {
    StreamRun run;
    // The loop stops at the first size above the cap. The size is checked before lines are taken
    // out, so being made of short lines does not help.
    std::string lines;
    while (lines.size() <= kMaxPendingBytes) lines += ": keep-alive\n";
    EXPECT_EQ(run.step(lines).kind, StepOutcome::Kind::LineTooLong);
    EXPECT_TRUE(run.rec.events.empty());
  }
  // 5 MiB of short lines in chunks of a few KiB pass.
  {
    StreamRun run;
    // A block ends with a line feed, so nothing is carried over and each step counts only its own
    // few KiB, however much has passed before.
    std::string block;
    while (block.size() < 4096) block += chunk_line("x");
    size_t sent = 0;
    while (sent < 5 * 1024 * 1024) {
      ASSERT_EQ(run.step(block).kind, StepOutcome::Kind::Continue);
      sent += block.size();
    }
    // A line is 46 bytes long, so 5 MiB hold over 100,000 events; the bound only has to show that
    // text kept flowing.
    EXPECT_GT(run.rec.events.size(), 1000u);
  }
  // A line growing over several chunks fails with the chunk that crosses the cap.
  {
    StreamRun run;
    std::string part(1024 * 1024, 'a');
    // These 6 bytes count too: after three parts 3 MiB + 6 are pending, and the fourth would make
    // 4 MiB + 6.
    run.step("data: ");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.step(part).kind, StepOutcome::Kind::Continue);
    EXPECT_EQ(run.step(part).kind, StepOutcome::Kind::LineTooLong);
  }
  // Exactly 4 MiB pending is still allowed.
  {
    StreamRun run;
    // The limit is inclusive, so it takes one more byte to fail.
    EXPECT_EQ(run.step(std::string(kMaxPendingBytes, 'a')).kind, StepOutcome::Kind::Continue);
    EXPECT_EQ(run.step("b").kind, StepOutcome::Kind::LineTooLong);
  }
}

TEST(StreamStep, EmptyAndPlainJsonBodiesGiveOnlyDone) {
  StreamRun run;
  // The body has neither a "data:" prefix nor a line feed, so its "hi" is never delivered as text.
  run.step("{\"choices\":[{\"message\":{\"content\":\"hi\"}}]}");
  run.finish();
  EXPECT_EQ(run.rec.events, std::vector<std::string>{R"({"kind":"done","finish_reason":null})"});
}

// A 2xx reply without any "data:" line is no event stream; the text names
// the likely cause from the content type and the first bytes.
TEST(NotAStream, NamesTheLikelyCauseOnlyWhenNoDataLineCame) {
  struct Case {
    std::string body;
    std::string type;
    std::optional<std::string> contains;
  };
  // One data line is enough to give no text, even under the type `text/html`. With an empty type
  // the first bytes decide, after leading white space is skipped.
  const Case cases[] = {
      {"<!DOCTYPE html><html><body>登录</body></html>", "text/html; charset=utf-8", "网页（HTML）"},
      {"\n  <html>", "", "网页（HTML）"},
      {"{\"choices\":[{\"message\":{\"content\":\"hi\"}}]}", "application/json", "stream"},
      {"{\"choices\":[]}", "", "JSON"},
      {"", "text/event-stream", "空的回复"},
      {"hello", "text/plain", "data: 行"},
      {chunk_line("a"), "text/event-stream", std::nullopt},
      {": keep-alive\n\ndata: [DONE]", "", std::nullopt},  // the last line lacks its line feed
      {"data: {}\n", "text/html", std::nullopt},
  };
  for (const auto& c : cases) {
    StreamRun run;
    // Cutting into 7 bytes makes the state recognise an opening such as `<!DOCTYPE html>` from
    // several pieces. The stream is not closed before the question is asked.
    for (size_t i = 0; i < c.body.size(); i += 7) run.step(c.body.substr(i, 7));
    auto text = not_a_stream_text(run.state, c.type);
    // Once both are known to agree, `*c.contains` below has a value whenever `text` has one.
    ASSERT_EQ(text.has_value(), c.contains.has_value()) << c.body;
    if (text) {
      EXPECT_NE(text->find(*c.contains), std::string::npos) << c.body << " -> " << *text;
    }
  }
}

TEST(MergeToolCallDeltas, FragmentsJoinByIndex) {
  std::map<uint64_t, ToolCall> calls;
  // An empty id and a missing name leave the earlier values alone, while arguments are appended.
  // The fragment for index 2 carries nothing but still creates an entry, and the gap at index 1 is
  // not filled.
  merge_tool_call_deltas(
      calls, {{0, "a", "f", "{"}, {0, "", std::nullopt, "}"}, {2, std::nullopt, std::nullopt, std::nullopt}});
  // The size has to be checked first, because `calls[...]` on a map inserts a missing key.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, "a");
  EXPECT_EQ(calls[0].name, "f");
  EXPECT_EQ(calls[0].arguments, "{}");
  EXPECT_EQ(calls[2].id, "");
}
