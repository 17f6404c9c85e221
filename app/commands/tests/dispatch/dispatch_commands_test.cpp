// The command bodies reached through the host's dispatcher and the bridge's
// resolver, as the web UI reaches them (without the window: the answers are
// read from the page's outbound queue).
#include <gtest/gtest.h>
#include <kolve/analyze.hpp>
#include <kolve/process.hpp>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "../temp_folder.hpp"
#include "commands/analysis_cancel.hpp"
#include "commands/testing/aralia_tree.hpp"
#include "lib.hpp"
#include "platform/outbound_queue.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::get_bytes;
using testing::put_bytes;
using testing::TempFolder;

// Stands in for the real application: events are dropped, there is no window, and no shared state
// is handed out. A command under test therefore has to manage without them.
class HeadlessApp final : public platform::App {
 public:
  void emit(std::string_view, const json&) override {}
  platform::Window* window(std::string_view) override { return nullptr; }
  const std::vector<std::string>& args() const override { return args_; }
  const platform::Config& config() const override { return config_; }
  bool automation() const override { return false; }

 protected:
  std::shared_ptr<void> state_of(std::type_index) const override { return nullptr; }

 private:
  std::vector<std::string> args_{"app"};
  platform::Config config_;
};

// Every test shares this one instance, so anything a command keeps for the process carries over
// from test to test.
platform::App& app() {
  static HeadlessApp instance;  // the command table keeps a reference for the whole run
  return instance;
}

// When `taken` is false the other two fields keep their defaults and say nothing about a reply.
struct Answer {
  bool taken = false;  // a command of the table took the call
  bool ok = false;
  ordered_json value;  // in the order of the reply's text
};

// Sends one command through the dispatcher and waits for its single reply. The queue belongs to
// this call alone, so replies of other calls cannot get mixed in. Synchronous and asynchronous
// commands look the same to the caller.
Answer call(const std::string& command, json args) {
  auto queue = std::make_shared<platform::OutboundQueue>([] {});
  Answer answer;
  {
    // The invocation ends with this block, before the wait begins, so an asynchronous command must
    // have taken over what it needs.
    platform::Invocation invocation{command, std::move(args), platform::Resolver(command, 1, queue, {})};
    answer.taken = host::invoke_handler(app(), invocation);
  }
  // No command took the call, so no reply will come and waiting would only run into the time
  // limit.
  if (!answer.taken) return answer;
  // Asynchronous commands answer from their task; wait for the reply.
  std::string batch;
  // Polls once a millisecond for at least ten minutes. If nothing arrives, the batch is still
  // empty and the parse below throws, which fails the test instead of hanging it.
  for (int i = 0; i < 600000 && (batch = queue->take_batch()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const ordered_json messages = ordered_json::parse(batch);
  // A command must settle its call once; a second message in the batch would show up here.
  EXPECT_EQ(messages.size(), 1u);
  // `k` tells success from rejection and `v` carries the payload in both cases.
  answer.ok = messages.at(0).at("k") == "ok";
  answer.value = messages.at(0).at("v");
  return answer;
}

// The rejection of arguments that do not fit the command.
ordered_json invalid_arguments(const std::string& message) {
  return ordered_json{{"code", "invalid_arguments"}, {"message", message}};
}

json fixture_tree(const std::string& name) {
  auto tree = testing::read_aralia_tree(testing::aralia_fixture(KOLVE_FIXTURES_DIR, name));
  // Throwing ends the test at once with the fixture's name, instead of letting an empty tree cause
  // a puzzling failure later.
  if (!tree) throw std::runtime_error("fixture " + name + " not readable");
  return *tree;
}

TEST(DispatchAnalysis, TreeAnswerIsTheEnginesJson) {
  const json tree = fixture_tree("chinese");
  Answer a = call("analyze_tree", json{{"tree", tree}});
  ASSERT_TRUE(a.taken);
  ASSERT_TRUE(a.ok) << a.value.dump();

  auto read = kolve::read_tree(tree);
  auto direct = kolve::analyze_tree_engine(std::get<kolve::Tree>(read));
  ASSERT_TRUE(direct.has_value());
  // Texts are compared, not values, so a difference in key order or number format counts too. This
  // works because `value` is an ordered_json, which keeps the order in which keys arrived.
  EXPECT_EQ(a.value.dump(), kolve::write_tree_analysis(direct.value()));  // same text, same key order
  EXPECT_EQ(a.value.begin().key(), "min_cut_sets");
  // A fixed count guards against both sides being wrong in the same way, which the comparison with
  // the direct call could not show.
  EXPECT_EQ(a.value["min_cut_sets"].size(), 392u);
}

TEST(DispatchAnalysis, ArrayFormGivesTheSameAnswer) {
  const json o = fixture_tree("chinese");
  // Turns the object into the positional form, in the order top, gates, events, houses, task_time,
  // mc_trials, solve_method.
  const json as_array =
      json::array({o["top"], o["gates"], o["events"], o["houses"], o["task_time"], o["mc_trials"], o["solve_method"]});
  EXPECT_EQ(call("analyze_tree", json{{"tree", as_array}}).value, call("analyze_tree", json{{"tree", o}}).value);
}

TEST(DispatchAnalysis, ValidationErrorsRejectWithTheArray) {
  json tree = fixture_tree("chinese");
  // Two separate faults are planted, an input that names nothing and a probability above 1. Both
  // have to come back in one reply, the reference first, so validation must not stop at the first
  // fault.
  tree["gates"][0]["inputs"].push_back("nowhere");
  tree["events"][0]["prob"] = 1.5;
  for (const char* command : {"analyze_tree", "analyze_curve"}) {
    // numPoints is needed by the curve only; the tree command ignores it, which allows one set of
    // arguments for both.
    Answer a = call(command, json{{"tree", tree}, {"numPoints", 60}});
    ASSERT_FALSE(a.ok) << command;
    // Validation errors arrive as a bare array and not as an object with a code, which is how a
    // receiver can tell them from other rejections.
    ASSERT_TRUE(a.value.is_array()) << a.value.dump();
    ASSERT_EQ(a.value.size(), 2u);
    EXPECT_EQ(a.value[0]["kind"], "unknown_ref");
    EXPECT_EQ(a.value[0]["to"], "nowhere");
    EXPECT_EQ(a.value[1]["kind"], "prob_out_of_range");
  }
}

TEST(DispatchAnalysis, CurveArgumentsAreCheckedBeforeAnyThread) {
  const json tree = fixture_tree("chinese");
  // One value has the wrong type and the other the wrong sign; both must be refused although the
  // tree beside them is fine.
  for (json bad : {json::parse("2.5"), json(-1)}) {
    Answer a = call("analyze_curve", json{{"tree", tree}, {"numPoints", bad}});
    ASSERT_FALSE(a.ok);
    EXPECT_TRUE(
        a.value.at("message").get<std::string>().starts_with("invalid args `numPoints` for command `analyze_curve`: "))
        << a.value.dump();
  }
  Answer missing = call("analyze_curve", json{{"tree", tree}});
  EXPECT_EQ(missing.value,
            invalid_arguments("invalid args `numPoints` for command `analyze_curve`: command analyze_curve missing "
                              "required key numPoints"));
  Answer not_a_tree = call("analyze_tree", json{{"tree", "T"}});
  EXPECT_EQ(not_a_tree.value,
            invalid_arguments("invalid args `tree` for command `analyze_tree`: invalid type: string \"T\", expected a "
                              "Tree (object or array)"));
}

TEST(DispatchAnalysis, CurveWithZeroPointsGivesTwo) {
  json tree = fixture_tree("chinese");
  // The curve needs rates in place of fixed probabilities, so every event is switched over and a
  // task time is set.
  for (auto& e : tree["events"]) {
    e["prob"] = nullptr;
    e["rate"] = 0.001;
  }
  tree["task_time"] = 100.0;
  Answer a = call("analyze_curve", json{{"tree", tree}, {"numPoints", 0}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  // Zero is a valid argument, yet the answer still has two points, and the second lies at the task
  // time of 100.
  ASSERT_EQ(a.value.size(), 2u);
  EXPECT_EQ(a.value[0].begin().key(), "t");
  EXPECT_EQ(a.value[1]["t"], 100.0);
}

TEST(DispatchAnalysis, OverlappingCallsAreAnsweredIndependently) {
  // More calls than pool workers, started together: each is answered with
  // its own tree's result, and a synchronous call in between is not held up.
  const json chinese = fixture_tree("chinese");
  const json baobab = fixture_tree("baobab2");
  // Even calls get one tree and odd calls the other, so neighbouring calls expect different
  // answers and a mix-up is noticed.
  constexpr int kCalls = 24;
  std::vector<std::shared_ptr<platform::OutboundQueue>> queues;
  for (int i = 0; i < kCalls; ++i) {
    queues.push_back(std::make_shared<platform::OutboundQueue>([] {}));
    // The call number doubles as the reply id, and each call has a queue of its own; the id and
    // the size of the result are both checked against that number below.
    platform::Invocation invocation{"analyze_tree", json{{"tree", i % 2 ? baobab : chinese}},
                                    platform::Resolver("analyze_tree", static_cast<std::uint64_t>(i), queues[i], {})};
    ASSERT_TRUE(host::invoke_handler(app(), invocation));
  }
  // This answer is awaited while the analyses above may still be running.
  EXPECT_TRUE(call("update_get_skipped", json::object()).ok);
  for (int i = 0; i < kCalls; ++i) {
    std::string batch;
    for (int t = 0; t < 600000 && (batch = queues[i]->take_batch()).empty(); ++t)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const ordered_json reply = ordered_json::parse(batch).at(0);
    EXPECT_EQ(reply["id"], i);
    ASSERT_EQ(reply["k"], "ok") << reply.dump().substr(0, 200);
    // Odd calls carried baobab2 with 4805 minimal cut sets, even calls chinese with 392.
    EXPECT_EQ(reply["v"]["min_cut_sets"].size(), i % 2 ? 4805u : 392u);
  }
}

TEST(DispatchAnalysis, ProcessViewIsTheEnginesJson) {
  const json tree = fixture_tree("chinese");
  Answer a = call("analyze_process", json{{"tree", tree}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  auto direct = kolve::analyze_process_engine(std::get<kolve::Tree>(kolve::read_tree(tree)));
  ASSERT_TRUE(direct.has_value());
  // Both sides go through the same parse, so differences in spacing or number spelling drop out
  // before they are compared.
  EXPECT_EQ(ordered_json::parse(a.value.dump()), ordered_json::parse(kolve::write_process_view(direct.value())));
  json broken = tree;
  // A top that names no gate must lead to a rejection here as well; its exact form is left open.
  broken["top"] = "nowhere";
  Answer invalid = call("analyze_process", json{{"tree", broken}});
  EXPECT_FALSE(invalid.ok);
}

// An and of random three-event clauses: its diagram explodes, so the call
// runs (for the whole work budget) until it is cancelled.
json explosive_tree(std::uint64_t seed, bool rated) {
  // The generator is seeded, and the standard fixes its output, so each seed gives the same tree
  // on every run.
  std::mt19937_64 rng(seed);
  json events = json::array(), gates = json::array();
  json top_inputs = json::array();
  for (int i = 0; i < 60; ++i) {
    json e{{"id", "e" + std::to_string(i)}, {"prob", 0.05}};
    // The curve works from rates, so its tree gets them here and a task time at the end; the
    // probability stays in place.
    if (rated) e["rate"] = 1e-3;
    events.push_back(e);
  }
  for (int c = 0; c < 258; ++c) {
    json inputs = json::array();
    // Draws until three different events are found. A repeated draw is thrown away, because a
    // clause with a duplicate would be smaller than intended.
    while (inputs.size() < 3) {
      const std::string id = "e" + std::to_string(rng() % 60);
      if (std::find(inputs.begin(), inputs.end(), json(id)) == inputs.end()) inputs.push_back(id);
    }
    gates.push_back({{"id", "c" + std::to_string(c)}, {"gate", {{"type", "or"}}}, {"inputs", inputs}});
    top_inputs.push_back("c" + std::to_string(c));
  }
  // The top joins all 258 clauses over only 60 events, so the clauses share events heavily and the
  // tree does not fall apart into independent pieces.
  gates.push_back({{"id", "T"}, {"gate", {{"type", "and"}}}, {"inputs", top_inputs}});
  json tree{{"top", "T"}, {"gates", gates}, {"events", events}, {"houses", json::array()}};
  if (rated) tree["task_time"] = 10.0;
  return tree;
}

// Linux lists each thread of the process as a directory here. The number is a snapshot that may be
// out of date at once, so callers poll it instead of reading it a single time.
std::size_t thread_count() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory() ? 1 : 0;
  return n;
}

// Waits (generously) for a condition that another thread brings about.
template <class Condition>
bool eventually(Condition done) {
  // Allows at least two minutes in steps of a millisecond. The check after the loop gives the
  // condition one last chance after the final sleep.
  for (int i = 0; i < 120000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The rejection of a cancelled analysis: the code the page decides on, and the text it shows.
const ordered_json kCancelReply = {{"code", "cancelled"}, {"message", "计算已取消"}};

// A call that is still under way, for tests that must act before the reply arrives. It owns the
// queue, so it has to live until the call has been answered.
struct StartedCall {
  std::shared_ptr<platform::OutboundQueue> queue = std::make_shared<platform::OutboundQueue>([] {});
  ordered_json reply;
  bool answered() {
    // Taking a batch empties the queue, so the reply is kept on first sight and later calls answer
    // from it. That makes it possible to ask repeatedly.
    if (reply.is_null()) {
      const std::string batch = queue->take_batch();
      if (!batch.empty()) reply = ordered_json::parse(batch).at(0);
    }
    return !reply.is_null();
  }
};

// Returns without waiting, unlike call(). The function must be void because ASSERT_TRUE leaves it
// with a plain return; a failure here does not stop the calling test by itself.
void start(StartedCall& call, const std::string& command, json args) {
  platform::Invocation invocation{command, std::move(args), platform::Resolver(command, 7, call.queue, {})};
  ASSERT_TRUE(host::invoke_handler(app(), invocation));
}

TEST(DispatchCancel, CancelStopsTheRunningAnalysisAndItsThreads) {
  ASSERT_TRUE(call("analyze_tree", json{{"tree", fixture_tree("chinese")}}).ok);  // the pool is up
  // The baseline is taken after a first analysis, so threads that the pool keeps are already
  // counted and do not look like leaks later.
  const std::size_t threads_before = thread_count();
  const struct {
    const char* command;
    bool rated;
  } cases[] = {{"analyze_tree", false}, {"analyze_process", false}, {"analyze_curve", true}};
  for (const auto& c : cases) {
    // Each command uses its own document id, so the count of running analyses belongs to this
    // round alone.
    const std::string doc = std::string("tab-") + c.command;
    StartedCall running;
    start(running, c.command, json{{"tree", explosive_tree(1, c.rated)}, {"numPoints", 8}, {"docId", doc}});
    // Cancelling before the analysis is registered would reach nothing, so the test waits for the
    // registration. An early reply also ends the wait, and the next line then fails with that
    // reply as the explanation.
    ASSERT_TRUE(eventually([&] { return running_analyses(doc) == 1 || running.answered(); })) << c.command;
    ASSERT_FALSE(running.answered()) << running.reply.dump();
    const Answer cancelled = call("cancel_analysis", json{{"docId", doc}});
    ASSERT_TRUE(cancelled.ok);
    // The cancel command answers null; the effect shows only in the reply to the analysis.
    EXPECT_TRUE(cancelled.value.is_null());
    ASSERT_TRUE(eventually([&] { return running.answered(); })) << c.command;
    EXPECT_EQ(running.reply["k"], "err") << c.command;
    EXPECT_EQ(running.reply["v"], kCancelReply) << c.command;
    // The registration must be gone by the time the reply can be read, not some time after it.
    EXPECT_EQ(running_analyses(doc), 0u) << c.command;
    // The analysis thread was joined before the answer; the blocking thread
    // that joined it ends right after answering.
    EXPECT_TRUE(eventually([&] { return thread_count() <= threads_before; })) << c.command << " " << thread_count();

    // A later call of the same document starts with a fresh flag.
    const Answer later = call(c.command, json{{"tree", fixture_tree("chinese")}, {"numPoints", 8}, {"docId", doc}});
    EXPECT_TRUE(later.ok || later.value.is_array()) << later.value.dump().substr(0, 200);  // curve: no rates
    // An object with a code would mean that the new call was refused, for instance because the
    // earlier cancel still applied to it.
    EXPECT_FALSE(later.value.is_object() && later.value.contains("code")) << later.value.dump().substr(0, 200);
  }
}

TEST(DispatchCancel, CancelReachesOnlyThatDocumentsCalls) {
  StartedCall first, second;
  // Different seeds give two different trees, and each runs until its own document is cancelled.
  start(first, "analyze_tree", json{{"tree", explosive_tree(2, false)}, {"docId", "doc-a"}});
  start(second, "analyze_tree", json{{"tree", explosive_tree(3, false)}, {"docId", "doc-b"}});
  // Both must be registered first, or the second could be missed by the cancel merely because it
  // had not started.
  ASSERT_TRUE(eventually([] { return running_analyses("doc-a") == 1 && running_analyses("doc-b") == 1; }));
  EXPECT_TRUE(call("cancel_analysis", json{{"docId", "doc-a"}}).ok);
  ASSERT_TRUE(eventually([&] { return first.answered(); }));
  EXPECT_EQ(first.reply["v"], kCancelReply);
  // The second call has to be both unanswered and still registered; either check alone would miss
  // a cancel that had only half arrived.
  EXPECT_FALSE(second.answered());
  EXPECT_EQ(running_analyses("doc-b"), 1u);
  // Ends the second analysis as well, so that it does not go on using a worker during the tests
  // that follow.
  EXPECT_TRUE(call("cancel_analysis", json{{"docId", "doc-b"}}).ok);
  ASSERT_TRUE(eventually([&] { return second.answered(); }));
  EXPECT_EQ(second.reply["v"], kCancelReply);
}

TEST(DispatchCancel, ArgumentsAndQuietCases) {
  const auto& table = host::command_table(app());
  const auto entry =
      std::find_if(table.begin(), table.end(), [](const auto& e) { return e.name == "cancel_analysis"; });
  ASSERT_NE(entry, table.end());
  // The mode is checked in the table itself: a synchronous cancel does not have to wait for a free
  // worker while analyses occupy the pool.
  EXPECT_EQ(entry->mode, host::Mode::sync);
  // Cancelling an id that is not running is no error. The page may send it just as the analysis
  // ends, and then there is nothing left to stop.
  const Answer unknown = call("cancel_analysis", json{{"docId", "never-computed"}});
  EXPECT_TRUE(unknown.ok);
  EXPECT_TRUE(unknown.value.is_null());
  const Answer missing = call("cancel_analysis", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            invalid_arguments("invalid args `docId` for command `cancel_analysis`: command cancel_analysis missing "
                              "required key docId"));
  // The wrong type is refused even though the tree is valid, so a docId is not silently dropped.
  const Answer not_a_string = call("analyze_tree", json{{"tree", fixture_tree("chinese")}, {"docId", 5}});
  EXPECT_FALSE(not_a_string.ok);
  EXPECT_TRUE(not_a_string.value.at("message").get<std::string>().starts_with(
      "invalid args `docId` for command `analyze_tree`: "))
      << not_a_string.value.dump();
  // Without a docId the call is answered as before and nothing stays registered.
  EXPECT_TRUE(call("analyze_tree", json{{"tree", fixture_tree("chinese")}, {"docId", nullptr}}).ok);
}

TEST(DispatchFiles, WriteWithoutContentsLeavesTheFileUntouched) {
  TempFolder dir;
  const std::string path = dir.file("doc.kol");
  // The old contents are written first, so that a file emptied or replaced by the refused call
  // would be noticed.
  put_bytes(path, "original");
  Answer a = call("write_file", json{{"path", path}});
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.value, invalid_arguments(
                         "invalid args `contents` for command `write_file`: command write_file missing required key "
                         "contents"));
  EXPECT_EQ(get_bytes(path), "original");

  // The contents are one non-ASCII character, which has to survive the write and the read below
  // unchanged; the extra key is ignored.
  ASSERT_TRUE(call("write_file", json{{"path", path}, {"contents", "\u4e2d"}, {"extra", 1}}).ok);
  Answer read = call("read_file", json{{"path", path}});
  EXPECT_TRUE(read.ok);
  EXPECT_EQ(read.value, "\u4e2d");
  ASSERT_TRUE(call("write_file_base64", json{{"path", path}, {"b64", "QQ=="}}).ok);
  EXPECT_EQ(get_bytes(path), "A");
  // A decoding fault is reported with the code for bad arguments, but its message is the decoder's
  // own, without the usual prefix.
  EXPECT_EQ(call("write_file_base64", json{{"path", path}, {"b64", "QQ"}}).value, invalid_arguments("Invalid padding"));
  // The path is refused for containing `..`, even though it would lead back into the same folder.
  EXPECT_EQ(call("read_file", json{{"path", dir.file("x/../doc.kol")}}).value, "非法路径（含 ..）");
}

// A file in parts: the pieces through the main thread's commands, the finish on a worker.
TEST(DispatchFiles, WritesAFileInParts) {
  TempFolder dir;
  const std::string path = dir.file("book.xlsx");
  // The target exists beforehand, so the test can tell when the new contents replace it.
  put_bytes(path, "old");
  Answer begin = call("write_file_begin", json{{"path", path}});
  ASSERT_TRUE(begin.ok);
  // The id links the later calls to this write; the caller gets it from the begin reply and passes
  // it back as it came.
  const json id = begin.value;
  ASSERT_TRUE(id.is_number_unsigned());
  // The first part decodes to ABC and the second to DE. Each part is complete base64 with its own
  // padding, and the bytes are joined in the order of the calls.
  ASSERT_TRUE(call("write_file_part", json{{"id", id}, {"b64", "QUJD"}}).ok);
  ASSERT_TRUE(call("write_file_part", json{{"id", id}, {"b64", "REU="}}).ok);
  // The parts have been accepted, but the target keeps its old bytes until the finish.
  EXPECT_EQ(get_bytes(path), "old");
  Answer finish = call("write_file_finish", json{{"id", id}});
  ASSERT_TRUE(finish.ok) << finish.value;
  EXPECT_EQ(get_bytes(path), "ABCDE");
  // Finishing uses up the id, so a second finish with it must fail instead of writing again.
  EXPECT_FALSE(call("write_file_finish", json{{"id", id}}).ok);
  EXPECT_EQ(
      call("write_file_finish", json{{"id", "x"}}).value,
      invalid_arguments("invalid args `id` for command `write_file_finish`: invalid type: string \"x\", expected u64"));
  // A second write is begun and then aborted without any part; the file must keep what the first
  // one left there.
  Answer other = call("write_file_begin", json{{"path", path}});
  ASSERT_TRUE(call("write_file_abort", json{{"id", other.value}}).ok);
  EXPECT_EQ(get_bytes(path), "ABCDE");
}

// Neither a capital letter nor a trailing space may match a command. Such a call is not taken at
// all, which differs from being taken and rejected.
TEST(DispatchFiles, NamesAreExact) {
  EXPECT_FALSE(call("Read_file", json{{"path", "/tmp/x"}}).taken);
  EXPECT_FALSE(call("read_file ", json{{"path", "/tmp/x"}}).taken);
  // This name does match, so the rejection comes from the command, which refuses the ftp scheme.
  EXPECT_EQ(call("open_url", json{{"url", "ftp://x"}}).value, "不支持的链接类型");
}

TEST(DispatchUpdateState, SkipRoundTrip) {
  TempFolder dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // With an empty configuration folder there is no stored version, and the answer is null and not
  // an error.
  EXPECT_EQ(call("update_get_skipped", json::object()).value, nullptr);
  EXPECT_TRUE(call("update_set_skipped", json{{"version", "2.0.0"}}).ok);
  // The file is compared byte for byte, so the indentation and the absent final newline are part
  // of what is checked.
  EXPECT_EQ(get_bytes(dir.file("Kolve/update.json")), "{\n  \"skipped\": \"2.0.0\"\n}");
  EXPECT_EQ(call("update_get_skipped", json::object()).value, "2.0.0");
  // Leaving out the version is a refused call, not a way to clear the stored one.
  EXPECT_FALSE(call("update_set_skipped", json::object()).ok);
}

}  // namespace
}  // namespace kolve::commands
