#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "commands/analysis_run.hpp"

namespace kolve::commands {
namespace {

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
  auto ran = run_analysis_thread([&] { return std::make_pair(std::this_thread::get_id(), current_stack_size()); });
  ASSERT_EQ(ran.end, ThreadEnd::finished);
  EXPECT_NE(ran.value->first, caller);
  EXPECT_GE(ran.value->second, ANALYSIS_THREAD_STACK);
  EXPECT_EQ(ANALYSIS_THREAD_STACK, 268435456u);
}

// Recursion far deeper than an ordinary 8 MiB stack allows.
int deep(int n) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(n);
  return n == 0 ? pad[0] : deep(n - 1) + 1;
}

TEST(AnalysisThread, DeepRecursionFits) {
  auto ran = run_analysis_thread([] { return deep(100000); });  // about 100 MiB of frames
  ASSERT_EQ(ran.end, ThreadEnd::finished);
  EXPECT_EQ(*ran.value, 100000);
}

TEST(AnalysisThread, ArgumentsAreDroppedOnTheThread) {
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owned;
  auto ran = run_analysis_thread([arg = std::move(owned), watch] {
    int v = *arg;
    return v + (watch.expired() ? 100 : 0);
  });
  ASSERT_EQ(ran.end, ThreadEnd::finished);
  EXPECT_EQ(*ran.value, 7);
  EXPECT_TRUE(watch.expired());
}

TEST(AnalysisThread, FailuresBecomeTexts) {
  auto thrown = run_analysis_thread([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(thrown.end, ThreadEnd::panicked);
  EXPECT_FALSE(thrown.value);

  // A stack size the system cannot give: the thread is not started.
  auto huge = run_analysis_thread([] { return 1; }, std::size_t{1} << 62);
  EXPECT_EQ(huge.end, ThreadEnd::spawn_failed);
}

// An outcome shaped like the engine's result, for the reply road alone.
struct FakeOutcome {
  int kind;  // 0 value, 1 validation errors, 2 failure, 3 cancel
  bool has_value() const { return kind == 0; }
  bool has_validation_errors() const { return kind == 1; }
  int value() const { return 42; }
  std::vector<std::string> validation_errors() const { return {"a", "b"}; }
  kolve::EngineFailure failure() const {
    if (kind == 3) return {"stopped", false, kolve::FailureCode::cancelled};
    return {"内存不足"};
  }
};

Reply fake_run(int kind, std::size_t stack = ANALYSIS_THREAD_STACK, bool throw_in_writer = false) {
  return run_engine_on_thread(
      "analyze_curve", [kind] { return FakeOutcome{kind}; },
      [throw_in_writer](int v) -> std::string {
        if (throw_in_writer) throw std::runtime_error("[json.exception.type_error.316] invalid UTF-8 byte");
        return "{\"v\":" + std::to_string(v) + "}";
      },
      [](const std::vector<std::string>& errors) { return "[\"" + errors[0] + "\",\"" + errors[1] + "\"]"; }, stack);
}

TEST(AnalysisReply, EachOutcomeIsAnswered) {
  Reply value = fake_run(0);
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.json, "{\"v\":42}");
  Reply errors = fake_run(1);
  EXPECT_FALSE(errors.ok());
  EXPECT_EQ(errors.json, "[\"a\",\"b\"]");
  Reply failure = fake_run(2);
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.value(), "内存不足");
  // A cancel travels as its code; the text beside it is only for people.
  Reply cancel = fake_run(3);
  EXPECT_FALSE(cancel.ok());
  EXPECT_EQ(cancel.json, R"({"code":"cancelled","message":"stopped"})");
  Reply spawn = fake_run(0, std::size_t{1} << 62);
  EXPECT_EQ(spawn.value(), "failed to spawn analyze_curve thread");
  Reply writer = fake_run(0, ANALYSIS_THREAD_STACK, true);
  EXPECT_FALSE(writer.ok());
  EXPECT_EQ(writer.value(), "[json.exception.type_error.316] invalid UTF-8 byte");

  Reply panicked = run_engine_on_thread(
      "analyze", []() -> FakeOutcome { throw std::bad_alloc(); }, [](int) { return std::string(); },
      [](const std::vector<std::string>&) { return std::string(); });
  EXPECT_EQ(panicked.value(), "analyze thread panicked");
}

}  // namespace
}  // namespace kolve::commands
