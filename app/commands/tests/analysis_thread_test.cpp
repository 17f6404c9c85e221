/*
 * Checks the helpers that run an analysis on a thread of its own and turn its outcome into a
 * reply. The first tests look at the thread itself: its stack, the lifetime of what the work
 * captured, and the errors for a throw or a failed start. The reply tests then send a fake outcome
 * through run_engine_on_thread, so that no real analysis is needed to reach each branch.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "commands/analysis_run.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;

// Asks the running thread for its attributes, so it must be called on the thread being measured.
std::size_t current_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(AnalysisThread, RunsOnItsOwnThreadWithTheLargeStack) {
  const auto caller = std::this_thread::get_id();
  auto ran =
      run_analysis_thread("analyze", [&] { return std::make_pair(std::this_thread::get_id(), current_stack_size()); });
  ASSERT_TRUE(ran.ok());
  EXPECT_NE(ran->first, caller);
  // The system may round the stack up, hence at least; the constant itself is pinned to 256 MiB
  // below.
  EXPECT_GE(ran->second, ANALYSIS_THREAD_STACK);
  EXPECT_EQ(ANALYSIS_THREAD_STACK, 268435456u);
}

// Recursion far deeper than an ordinary 8 MiB stack allows.
int deep(int n) {
  // The volatile write makes each call really use its kilobyte of stack. Every level adds 1 to the
  // zero at the bottom, so deep(100000) gives 100000.
  volatile char pad[1024];
  pad[0] = static_cast<char>(n);
  return n == 0 ? pad[0] : deep(n - 1) + 1;
}

TEST(AnalysisThread, DeepRecursionFits) {
  auto ran = run_analysis_thread("analyze", [] { return deep(100000); });  // about 100 MiB of frames
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(*ran, 100000);
}

TEST(AnalysisThread, ArgumentsAreDroppedOnTheThread) {
  // The caller's pointer is moved into the callable, which leaves the callable as the sole owner.
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  auto ran = run_analysis_thread("analyze", [arg = std::move(owned), watch] {
    int v = *arg;
    // Had the value been released while the work still ran, the result would be 107 instead of 7.
    return v + (watch.expired() ? 100 : 0);
  });
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(*ran, 7);
  // The callable has to be destroyed by the time the call returns, or the weak pointer would still
  // be alive.
  EXPECT_TRUE(watch.expired());
}

TEST(AnalysisThread, FailuresBecomeInternalErrors) {
  auto thrown = run_analysis_thread("analyze_process", []() -> int { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error(), Error::coded("internal", "analyze_process thread panicked"));

  // A stack size the system cannot give: the thread is not started.
  auto huge = run_analysis_thread(
      "analyze", [] { return 1; }, std::size_t{1} << 62);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), Error::coded("internal", "failed to spawn analyze thread"));
  // The lower-level call reports how the thread ended, without the error text. Throwing an int
  // shows that the catch is not limited to std::exception.
  EXPECT_EQ(run_on_own_thread([] {}, std::size_t{1} << 62), ThreadEnd::spawn_failed);
  EXPECT_EQ(run_on_own_thread([] { throw 1; }), ThreadEnd::panicked);
}

// An outcome shaped like the engine's result, for the reply road alone.
struct FakeOutcome {
  int kind;  // 0 value, 1 validation errors, 2 failure without a code, 3 cancel, 4 node budget
  bool has_value() const { return kind == 0; }
  bool has_validation_errors() const { return kind == 1; }
  int value() const { return 42; }
  std::vector<std::string> validation_errors() const { return {"a", "b"}; }
  // Kind 2 gives only a message and leaves the code at its default, which is why its reply is bare
  // text.
  kolve::EngineFailure failure() const {
    if (kind == 3) return {"stopped", false, kolve::FailureCode::cancelled};
    if (kind == 4) return {"BDD 节点数超过上限", false, kolve::FailureCode::node_budget};
    return {"曲线的点数过多"};
  }
};

// Runs one outcome through the real reply path; the last two parameters bring on a failed start
// and a failing writer.
CommandResult fake_run(int kind, std::size_t stack = ANALYSIS_THREAD_STACK, bool throw_in_writer = false) {
  return run_engine_on_thread(
      "analyze_curve", [kind] { return FakeOutcome{kind}; },
      [throw_in_writer](int v) -> std::string {
        if (throw_in_writer) throw std::runtime_error("[json.exception.type_error.316] invalid UTF-8 byte");
        return "{\"v\":" + std::to_string(v) + "}";
      },
      [](const std::vector<std::string>& errors) { return "[\"" + errors[0] + "\",\"" + errors[1] + "\"]"; }, stack);
}

TEST(AnalysisReply, EachOutcomeIsAnswered) {
  CommandResult value = fake_run(0);
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(reply_text(value), "{\"v\":42}");
  CommandResult errors = fake_run(1);
  EXPECT_FALSE(errors.ok());
  EXPECT_EQ(reply_text(errors), "[\"a\",\"b\"]");
  CommandResult failure = fake_run(2);
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(reply_value(failure), "曲线的点数过多");
  // A failure with a code travels as {code, message}; the text is only for people.
  CommandResult cancel = fake_run(3);
  EXPECT_FALSE(cancel.ok());
  EXPECT_EQ(reply_text(cancel), R"({"code":"cancelled","message":"stopped"})");
  EXPECT_EQ(reply_text(fake_run(4)), R"({"code":"node_budget","message":"BDD 节点数超过上限"})");
  // Faults around the engine are the program's own.
  CommandResult spawn = fake_run(0, std::size_t{1} << 62);
  EXPECT_EQ(reply_value(spawn), (json{{"code", "internal"}, {"message", "failed to spawn analyze_curve thread"}}));
  // A throwing writer keeps the exception's text, whereas a throw from the engine call, below, is
  // reported as a panic without it.
  CommandResult writer = fake_run(0, ANALYSIS_THREAD_STACK, true);
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(reply_value(writer),
            (json{{"code", "internal"}, {"message", "[json.exception.type_error.316] invalid UTF-8 byte"}}));

  CommandResult panicked = run_engine_on_thread(
      "analyze", []() -> FakeOutcome { throw std::bad_alloc(); }, [](int) { return std::string(); },
      [](const std::vector<std::string>&) { return std::string(); });
  EXPECT_EQ(reply_value(panicked), (json{{"code", "internal"}, {"message", "analyze thread panicked"}}));
}

}  // namespace
}  // namespace kolve::commands
