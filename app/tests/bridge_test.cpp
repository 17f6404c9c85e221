/*
 * Checks the native side of the bridge to the page: messages wait in an outbound queue and leave
 * in batches, a resolver answers each call once, and long batches can be parked under a token and
 * fetched in parts. The incoming direction is covered as well, from the nesting limit and the
 * rescue of an unreadable call to the check of arguments, the table of commands and the granted
 * built-ins. The queue tests use real threads and short sleeps, so their order of steps matters.
 * Many tests are tables in which a row holds an input and its expected result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <glib.h>

#include "lib.hpp"
#include "platform/bridge.hpp"
#include "platform/capability.hpp"
#include "platform/outbound_queue.hpp"
#include "platform/parked_batches.hpp"

using namespace kolve::platform;

namespace {
// An empty queue answers with empty text, which json::parse would throw on, so it becomes an empty
// array.
json batch_of(OutboundQueue& q) {
  std::string text = q.take_batch();
  return text.empty() ? json::array() : json::parse(text);
}
}  // namespace

// Batches are compared as parsed JSON, so the order of messages counts but the order of members
// within one does not.
TEST(OutboundQueue, KeepsPushOrderAndWakesOncePerFill) {
  int wakes = 0;
  OutboundQueue q([&] { ++wakes; });
  EXPECT_EQ(q.take_batch(), "");
  q.push(channel_message(3, "1"));
  q.push(channel_message(3, "2"));
  q.push(reply_message(7, true, "\"done\""));
  q.push(event_message("kolve://open-files", "null"));
  // Four pushes give one wake: the first found the queue empty, the others joined a batch already
  // announced. After the drain the next push wakes again.
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(batch_of(q), json::parse(R"([{"k":"ch","ch":3,"v":1},{"k":"ch","ch":3,"v":2},
      {"k":"ok","id":7,"v":"done"},{"k":"ev","event":"kolve://open-files","payload":null}])"));
  q.push(reply_message(8, false, "\"bad\""));
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(batch_of(q), json::parse(R"([{"k":"err","id":8,"v":"bad"}])"));
  q.close();
  // push reports through its result that a closed queue took nothing.
  EXPECT_FALSE(q.push("1"));
}

TEST(OutboundQueue, BoundedBatchesTakeTheOldestMessagesThatFit) {
  int wakes = 0;
  OutboundQueue q([&] { ++wakes; });
  const std::string one = channel_message(1, "1");  // {"k":"ch","ch":1,"v":1}
  // The short message is 23 bytes, so two of them with brackets and a comma come to 49, the exact
  // bound at which both still fit.
  const std::size_t two = 2 * one.size() + 3;       // brackets and a comma
  q.push(one);
  q.push(channel_message(1, "2"));
  q.push(channel_message(1, "\"" + std::string(200, 'x') + "\""));
  q.push(channel_message(1, "3"));
  q.push(channel_message(1, "4"));
  EXPECT_EQ(q.take_batch(two), "[" + one + "," + channel_message(1, "2") + "]");
  // A message longer than the bound goes alone; one byte short of two messages is one.
  EXPECT_EQ(json::parse(q.take_batch(two))[0]["v"].get<std::string>().size(), 200u);
  // At 48 bytes the messages "3" and "4" miss the bound by one, so "3" goes out alone and "4"
  // stays queued.
  EXPECT_EQ(q.take_batch(two - 1), "[" + channel_message(1, "3") + "]");
  EXPECT_FALSE(q.empty());
  EXPECT_EQ(q.take_batch(two), "[" + channel_message(1, "4") + "]");
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.take_batch(two), "");
  // Whoever drains has to go on until the queue is empty, since messages left behind by a bounded
  // batch cause no further wake.
  EXPECT_EQ(wakes, 1);  // what is left over waits without a new wake
}

TEST(OutboundQueue, AChannelWaitsForRoomAndGivesUpOnAPageThatDoesNotRead) {
  using namespace std::chrono_literals;
  OutboundQueue q([] {});
  const std::string message = channel_message(1, "\"" + std::string(1000, 'x') + "\"");
  // Room for three messages: a fourth waits for a drain, then goes.
  const std::size_t room = 3 * message.size();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(q.push_when_room(message, room, 10ms));
  // Atomic because the sender thread writes it while this thread reads it.
  std::atomic<bool> sent{false};
  std::thread sender([&] { sent = q.push_when_room(message, room, 60s); });
  // Gives the sender time to reach its wait; had the push not waited, sent would be true by now.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(q.pending_bytes(), room);
  // The bound holds one message and its brackets, so exactly one leaves and makes room for the
  // waiting one. The call also marks this thread as the one that drains, which the pushes further
  // down rely on.
  EXPECT_EQ(json::parse(q.take_batch(message.size() + 2)).size(), 1u);
  sender.join();
  EXPECT_TRUE(sent.load());
  // The peak did not rise above the room, so the fourth message was not counted while it waited.
  EXPECT_EQ(q.peak_bytes(), room);

  // Nobody drains: the message is refused after the wait, nothing is queued.
  std::thread([&] { EXPECT_FALSE(q.push_when_room(message, room, 20ms)); }).join();
  // Still three messages: two left from the start and the sender's, while the refused one left no
  // trace.
  EXPECT_EQ(q.pending_bytes(), room);
  // The thread that drains (this one) never waits on itself; a closed queue
  // refuses at once.
  EXPECT_TRUE(q.push_when_room(message, room, 60s));
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    q.close();
  });
  // The long limit leaves the close as what ends this wait; should the thread start after the
  // close, the push is refused without waiting.
  std::thread blocked([&] { EXPECT_FALSE(q.push_when_room(message, room, 60s)); });
  closer.join();
  blocked.join();
  // Closing also drops what was queued, the four messages included.
  EXPECT_EQ(q.pending_bytes(), 0u);
}

// Each thread writes to a channel of its own and numbers its messages, so order can be checked per
// channel while the channels mix freely.
TEST(OutboundQueue, EachThreadsMessagesStayInOrder) {
  OutboundQueue q([] {});
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) q.push(channel_message(t, std::to_string(i)));
    });
  json all = json::array();
  // Draining runs alongside the pushes and ends when all 8000 messages have arrived.
  while (all.size() < kThreads * kEach)
    for (auto& m : batch_of(q)) all.push_back(m);
  for (auto& t : threads) t.join();
  std::vector<int> next(kThreads, 0);
  for (auto& m : all) {
    int ch = m["ch"].get<int>();
    // next holds the number due on each channel; a repeated or swapped message breaks the count
    // from there on.
    EXPECT_EQ(m["v"].get<int>(), next[ch]++);
  }
}

TEST(Resolver, AnswersOnceAndChannelMessagesComeFirst) {
  auto q = std::make_shared<OutboundQueue>([] {});
  {
    Resolver r("ai_chat", 5, q, nullptr);
    Channel on = r.channel(2);
    EXPECT_TRUE(on.send(R"({"kind":"delta","text":"a"})"));
    // Batches are joined as text, so one message that is not JSON would make the whole batch
    // unreadable; it is refused at the channel instead.
    EXPECT_FALSE(on.send("{not json"));
    EXPECT_TRUE(on.send_value(json{{"kind", "done"}}));
    r.resolve(nullptr);
    // The first answer stands and this one is dropped without an error. The batch is read after
    // the resolver has ended, so a second answer from its destructor would show as well.
    r.reject(Error::shown("too late"));
    EXPECT_TRUE(r.answered());
  }
  EXPECT_EQ(batch_of(*q), json::parse(R"([{"k":"ch","ch":2,"v":{"kind":"delta","text":"a"}},
      {"k":"ch","ch":2,"v":{"kind":"done"}},{"k":"ok","id":5,"v":null}])"));
}

TEST(Resolver, ReleasedWithoutAnswerRejects) {
  auto q = std::make_shared<OutboundQueue>([] {});
  { Resolver r("analyze_tree", 9, q, nullptr); }
  // The resolver ended unanswered in the block above, and its destructor put a rejection in the
  // queue, so the page's call does not stay open.
  auto b = batch_of(*q);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0]["k"], "err");
  EXPECT_EQ(b[0]["v"], (json{{"code", "internal"}, {"message", "command analyze_tree ended without an answer"}}));
}

TEST(Channel, SendFailsWhenThePageIsGone) {
  // Declared outside the block so that it outlives the resolver it comes from; after that a send
  // has to answer false and not touch what is gone.
  Channel on;
  {
    auto q = std::make_shared<OutboundQueue>([] {});
    Resolver r("ai_chat", 1, q, nullptr);
    on = r.channel(4);
    EXPECT_TRUE(on.send("1"));
    q->close();
    EXPECT_FALSE(on.send("2"));
    r.resolve(nullptr);
  }
  EXPECT_FALSE(on.send("3"));
}

TEST(CheckArgs, DecodingErrorsNameKeyAndCommand) {
  using kolve::host::ArgType;
  using kolve::host::check_args;
  auto q = std::make_shared<OutboundQueue>([] {});
  // The name "x" appears in none of the expected texts: the errors use the command name handed to
  // check_args.
  Resolver r("x", 1, q, nullptr);
  // Arguments are checked in the order of these lists, and the first fault is reported.
  // {"contents":null} therefore complains about the missing path, although null would not do for
  // contents either. Keys that no list names, such as "extra", are ignored.
  std::vector<kolve::host::ArgSpec> write{{"path", ArgType::string}, {"contents", ArgType::string}};
  std::vector<kolve::host::ArgSpec> curve{{"tree", ArgType::value}, {"numPoints", ArgType::count}};
  std::vector<kolve::host::ArgSpec> models{{"provider", ArgType::string}, {"key", ArgType::optional_string}};
  std::vector<kolve::host::ArgSpec> chat{{"thinking", ArgType::boolean}, {"on", ArgType::channel}};
  struct Case {
    const std::vector<kolve::host::ArgSpec>* specs;
    const char* command;
    const char* args;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {&write, "write_file", R"({"path":"a.kol","contents":"x","extra":1})", nullptr},
      {&write, "write_file", R"({"path":"a.kol"})",
       "invalid args `contents` for command `write_file`: command write_file missing required key contents"},
      {&write, "write_file", R"({"path":1})",
       "invalid args `path` for command `write_file`: invalid type: integer `1`, expected a string"},
      {&write, "write_file", R"({"contents":null})",
       "invalid args `path` for command `write_file`: command write_file missing required key path"},
      {&curve, "analyze_curve", R"({"tree":{},"numPoints":10})", nullptr},
      {&curve, "analyze_curve", R"({"tree":{},"numPoints":2.5})",
       "invalid args `numPoints` for command `analyze_curve`: invalid type: floating point `2.5`, expected u64"},
      {&curve, "analyze_curve", R"({"tree":{},"numPoints":-1})",
       "invalid args `numPoints` for command `analyze_curve`: invalid value: integer `-1`, expected u64"},
      {&curve, "analyze_curve", R"({"numPoints":-1})",
       "invalid args `tree` for command `analyze_curve`: command analyze_curve missing required key tree"},
      {&models, "ai_list_models", R"({"provider":"openai","key":null})", nullptr},
      {&models, "ai_list_models", R"({"provider":"openai"})", nullptr},
      {&models, "ai_list_models", R"({"provider":"openai","key":5})",
       "invalid args `key` for command `ai_list_models`: invalid type: integer `5`, expected a string"},
      {&chat, "ai_chat", R"({"thinking":true,"on":{"__channel__":3}})", nullptr},
      {&chat, "ai_chat", R"({"thinking":"yes","on":{"__channel__":3}})",
       "invalid args `thinking` for command `ai_chat`: invalid type: string \"yes\", expected a boolean"},
      {&chat, "ai_chat", R"({"thinking":false,"on":7})",
       "invalid args `on` for command `ai_chat`: invalid type: integer `7`, expected a channel"},
  };
  for (const auto& c : cases) {
    auto result = check_args(c.command, *c.specs, json::parse(c.args), &r);
    if (!c.error) {
      // error() is read only on a refusal, since it throws on a Result that holds a value.
      EXPECT_TRUE(result.ok()) << c.args << " " << (result.ok() ? "" : result.error().message);
    } else {
      ASSERT_FALSE(result.ok()) << c.args;
      // Compares the whole Error, so details have to be null besides code and message being right.
      EXPECT_EQ(result.error(), Error::coded("invalid_arguments", c.error));
    }
  }
  // Answered here, so the destructor has nothing left to reject.
  r.resolve(nullptr);
}

TEST(CommandTable, EveryCommandHasTheBodyItsModeRunsAndItsThread) {
  // Only the names and modes: the table needs an app only for its bodies.
  struct NoApp : App {
    std::vector<std::string> a;
    Config c;
    void emit(std::string_view, const json&) override {}
    Window* window(std::string_view) override { return nullptr; }
    const std::vector<std::string>& args() const override { return a; }
    const Config& config() const override { return c; }
    bool automation() const override { return false; }
    std::shared_ptr<void> state_of(std::type_index) const override { return nullptr; }
  } app;
  const auto& table = kolve::host::command_table(app);
  using kolve::host::Mode;
  // The dispatcher runs the sync body of a sync command and the async body of
  // every other: each command has that one body, and one name is one command.
  std::set<std::string_view> seen;
  for (const auto& e : table) {
    EXPECT_TRUE(seen.insert(e.name).second) << e.name << " is in the table twice";
    // The two checks together mean one body for each row: a sync command without an async body,
    // any other without a sync one.
    EXPECT_EQ(static_cast<bool>(e.sync), e.mode == Mode::sync) << e.name;
    EXPECT_EQ(static_cast<bool>(e.async), e.mode != Mode::sync) << e.name;
  }
  // Keeps the order of the table, so the comparisons below pin the order of the rows as well as
  // their modes.
  auto named = [&](Mode mode) {
    std::vector<std::string> names;
    for (const auto& e : table)
      if (e.mode == mode) names.emplace_back(e.name);
    return names;
  };
  // Short work on the pool; calls that may wait on a network peer on threads
  // of their own; the credential store's calls on its queue, never on the
  // main thread.
  // A file written in parts is written whole on the pool, off the main thread.
  EXPECT_EQ(named(Mode::async),
            (std::vector<std::string>{"analyze_tree", "analyze_curve", "analyze_process", "write_file_finish"}));
  EXPECT_EQ(named(Mode::long_running),
            (std::vector<std::string>{"check_update", "download_update", "ai_list_models", "ai_test", "ai_chat"}));
  EXPECT_EQ(named(Mode::key_store), (std::vector<std::string>{"ai_set_key", "ai_delete_key"}));
  // The status check has a queue of its own: a save held by a keyring prompt
  // does not hold it back.
  EXPECT_EQ(named(Mode::key_status), (std::vector<std::string>{"ai_key_status"}));
}

TEST(Capability, ExactlyTheGrantedBuiltins) {
  // The count catches a grant added or removed that the sample of names below does not include; a
  // deliberate change has to update it.
  EXPECT_EQ(allowed_builtin_commands().size(), 102u);
  for (const char* name :
       {"plugin:window|minimize", "plugin:window|start_dragging", "plugin:app|version", "plugin:dialog|save",
        "plugin:dialog|open", "plugin:event|listen", "plugin:window|toggle_maximize", "plugin:window|is_maximized"})
    EXPECT_TRUE(capability_allows(name, "main", true)) << name;
  for (const char* name :
       {"plugin:window|set_title", "plugin:window|set_size", "plugin:window|set_position", "plugin:shell|open",
        "plugin:fs|read_file", "plugin:window|minimize ", "plugin:Window|minimize"})
    EXPECT_FALSE(capability_allows(name, "main", true)) << name;
  // A granted name alone is not enough: the window has to be "main" and the last argument true.
  EXPECT_FALSE(capability_allows("plugin:window|minimize", "other", true));
  EXPECT_FALSE(capability_allows("plugin:window|minimize", "main", false));
}

// The limit itself is still allowed. The first text opens two braces and two brackets, so it is 4
// deep and passes at 4 but not at 3.
TEST(CallNesting, CountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool exceeds;
  };
  // 600 brackets inside the outer brace make 601 levels, well formed yet over kMaxCallNesting.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const Case cases[] = {
      {R"({"id":1,"cmd":"x","args":{"a":[1,[2]]}})", 4, false},
      {R"({"id":1,"cmd":"x","args":{"a":[1,[2]]}})", 3, true},
      {R"({"args":{"text":"[[[[[[{{{{"}})", 2, false},  // brackets inside a string
      {R"({"args":{"text":"\"[[[[[[\\"}})", 2, false},  // escaped quotes stay inside the string
      {"]]]]][[", 1, true},                             // stray closers never go below zero
      {"{\"id\":1,\"args\":" + deep + "}", kMaxCallNesting, true},
      {"", 1, false},
  };
  // In the row of stray closers the depth stays 0 through five of them, then two openers reach 2
  // and exceed 1. Counting down to -5 would have ended at -3 and let the text pass.
  for (const Case& c : cases) EXPECT_EQ(json_nesting_exceeds(c.text, c.limit), c.exceeds) << c.text;
}

// A message that cannot be read whole still names its call when `id` and
// `cmd` come before the fault, so that the call is refused, never dropped.
TEST(UnreadableCall, HeadIsRecoveredUpToTheFault) {
  struct Case {
    std::string text;
    bool recovered;
    std::uint64_t id;
    std::string command;
  };
  const Case cases[] = {
      {R"({"id":7,"cmd":"analyze_tree","args":{"tree":{"events":[{"id":"A\ud800"}]}}})", true, 7, "analyze_tree"},
      {R"({"id":8,"cmd":"read_file","args":{"path":"\udc00x"}})", true, 8, "read_file"},
      {R"({"id":9,"cmd":"write_file","args":{"path":"/a.kol","contents":"cut)", true, 9, "write_file"},
      {"{\"id\":10,\"cmd\":\"x\",\"args\":{\"s\":\"\xff\"}}", true, 10, "x"},  // not UTF-8
      {R"({"args":{"a":"\ud800"},"id":1,"cmd":"x"})", false, 0, ""},           // fault before both
      {R"({"id":-1,"cmd":"x","args":"\ud800"})", false, 0, ""},                // no call id
      {R"({"id":2,"args":{"cmd":"nested"},"x":"\ud800"})", false, 0, ""},      // cmd only nested
      {R"([1,2)", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    // Only members of the outermost object count: a cmd inside args does not make up for a missing
    // one. The id must be a number that is not negative, so -1 recovers nothing.
    auto head = recover_call_head(c.text);
    ASSERT_EQ(head.has_value(), c.recovered) << c.text;
    if (!head) continue;
    EXPECT_EQ(head->id, c.id);
    EXPECT_EQ(head->command, c.command);
    EXPECT_FALSE(head->reason.empty());
  }
  auto head = recover_call_head(R"({"id":7,"cmd":"analyze_tree","args":{"id":"A\ud800"}})");
  ASSERT_TRUE(head);
  const std::string text = unreadable_call_text(*head);
  EXPECT_TRUE(text.starts_with("invalid args for command `analyze_tree`: the call's text cannot be read (")) << text;
  EXPECT_NE(text.find("surrogate"), std::string::npos) << text;
}

// ---- parked batches ----

TEST(ParkedBatches, EachTokenServesItsTextOnceThenNotFound) {
  ParkedBatches parked;
  auto a = parked.park(std::string("[1]"));
  auto b = parked.park(std::string("[2]"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // A token is 32 lower-case hexadecimal digits, which lets it stand in a script or a request
  // without escaping.
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(parked.bytes(), 6u);

  const std::string refused = "no batch is parked under this token";
  // The rows run in order and build on each other: the second token is served first, then refused
  // as spent. Tokens one character short or long are refused and leave the first batch in place
  // for its own row.
  struct Case {
    std::string token;
    bool found;
    std::string text;
  } cases[] = {
      {*b, true, "[2]"},          {*b, false, refused}, {"", false, refused}, {a->substr(0, 31), false, refused},
      {*a + "0", false, refused}, {*a, true, "[1]"},    {*a, false, refused},
  };
  for (const auto& c : cases) {
    auto answer = answer_parked_request(parked, c.token);
    EXPECT_EQ(answer.found, c.found) << c.token;
    EXPECT_EQ(answer.text, c.text) << c.token;
    // A refusal counts as last too, so a reader that goes on until the last part stops there.
    EXPECT_TRUE(answer.last) << c.token;
  }
  EXPECT_EQ(parked.count(), 0u);
  EXPECT_EQ(parked.bytes(), 0u);
}

TEST(ParkedBatches, CapRefusesWithoutTakingTheTextAndClearDropsAll) {
  ParkedBatches parked;
  std::vector<std::string> tokens;
  // Fills the store to its limit by count; the texts are tiny, so the limit in bytes plays no part
  // yet.
  for (std::size_t i = 0; i < ParkedBatches::kMaxBatches; ++i) tokens.push_back(*parked.park(std::string("[]")));
  std::string more = "[3]";
  EXPECT_FALSE(parked.park(std::move(more)));
  // Reading the text after std::move is intended: park takes it over only when it accepts it, so a
  // refusal must leave it whole.
  EXPECT_EQ(more, "[3]");  // left to the caller, who sends it as a script
  // "[]" fits in 100 bytes, so this part is the last one and frees a place for the park that
  // follows.
  ASSERT_TRUE(parked.take_part(tokens[0], 100));
  EXPECT_TRUE(parked.park(std::move(more)));

  parked.clear();
  EXPECT_EQ(parked.count(), 0u);
  for (const auto& t : tokens) EXPECT_FALSE(parked.take_part(t, 100));

  // One byte over the limit is refused even by the empty store, and the text again stays with the
  // caller.
  std::string huge(ParkedBatches::kMaxBytes + 1, ' ');
  EXPECT_FALSE(parked.park(std::move(huge)));
  EXPECT_EQ(huge.size(), ParkedBatches::kMaxBytes + 1);
}

TEST(ParkedBatches, PartsAreWholeUtf8AndTogetherTheText) {
  // "é" is two bytes, "事" three, "😀" four
  const std::string text = "[\"a\xC3\xA9\xE4\xBA\x8B\xF0\x9F\x98\x80z\"]";
  // The text has 15 bytes. Sizes below 4 cannot hold its longest character, and 0 would allow
  // nothing at all, yet a part must still advance by a whole character. With 5, a cut five bytes
  // after the start of the three-byte character would fall inside the next one, so the part has to
  // end earlier.
  for (std::size_t max : {0u, 1u, 2u, 3u, 5u, 7u, 64u}) {
    ParkedBatches parked;
    // park takes its text over, so it gets a copy and the original stays for the comparison.
    std::string copy = text;
    auto token = parked.park(std::move(copy));
    ASSERT_TRUE(token);
    std::string joined;
    // Each part holds at least one byte, so 15 rounds are enough; the bound ends the loop if no
    // part is ever marked last.
    for (int guard = 0; guard < 100; ++guard) {
      auto part = parked.take_part(*token, max);
      ASSERT_TRUE(part) << max;
      ASSERT_FALSE(part->text.empty()) << max;
      // no part begins with a continuation byte, none ends inside a sequence
      EXPECT_NE(static_cast<unsigned char>(part->text.front()) & 0xC0, 0x80) << max;
      EXPECT_TRUE(g_utf8_validate(part->text.data(), static_cast<gssize>(part->text.size()), nullptr)) << max;
      // Below 4 a single character may be longer than max, so the size is held to the limit only
      // from there on.
      if (max >= 4) {
        EXPECT_LE(part->text.size(), max);
      }
      joined += part->text;
      if (part->last) break;
      // The count does not shrink part by part: the whole text goes on counting toward the limit
      // in bytes.
      EXPECT_EQ(parked.bytes(), text.size()) << max;  // held until the last part
    }
    EXPECT_EQ(joined, text) << max;
    EXPECT_EQ(parked.count(), 0u);
    EXPECT_EQ(parked.bytes(), 0u);
    EXPECT_FALSE(parked.take_part(*token, max));
  }
}

TEST(ParkedBatches, TheScriptNamesTheToken) {
  // The part before && keeps the script from calling a function the page has not defined; the call
  // is then skipped without an error.
  EXPECT_EQ(fetch_parked_script("ab12"), "window.__kolveReceiveParked&&window.__kolveReceiveParked(\"ab12\")");
}
