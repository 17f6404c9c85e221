/*
 * Tests register themselves during static initialization, and run_all_tests then calls them one
 * after another. Checks inside a test body only raise a shared failure counter and let the body go
 * on, so one test can report several failures. The runner compares that counter before and after
 * each body to tell OK from FAIL, and its final value decides the return code.
 */
#pragma once
// A very small test harness for the Windows test program (no test framework
// is available for the cross compiler): checks print what failed and where,
// and main() exits non-zero when any did.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kolve::shellext::testing {

// A local static in an inline function gives one counter for the whole program, even when several
// source files include this header.
inline int& failure_count() {
  static int count = 0;
  return count;
}

inline void report_failure(const char* file, int line, const std::string& what) {
  ++failure_count();
  std::printf("%s:%d: FAILED: %s\n", file, line, what.c_str());
  std::fflush(stdout);
}

// Eight hex digits, as in 0x80004001 for E_NOTIMPL, plus the terminator take 11 of the 16 bytes.
inline std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

struct TestCase {
  const char* name;
  std::function<void()> body;
};

// Built on first use, so a Registrar in any source file can add to it whatever the order of static
// initialization.
inline std::vector<TestCase>& registered_tests() {
  static std::vector<TestCase> tests;
  return tests;
}

struct Registrar {
  Registrar(const char* name, std::function<void()> body) { registered_tests().push_back({name, std::move(body)}); }
};

inline int run_all_tests() {
  for (const TestCase& test : registered_tests()) {
    const int before = failure_count();
    std::printf("[ RUN  ] %s\n", test.name);
    // Flushed before the body runs, so a crash still leaves the test's name in the output.
    std::fflush(stdout);
    test.body();
    std::printf("[ %s ] %s\n", failure_count() == before ? " OK " : "FAIL", test.name);
    std::fflush(stdout);
  }
  std::printf("%zu tests, %d failed checks\n", registered_tests().size(), failure_count());
  return failure_count() == 0 ? 0 : 1;
}

}  // namespace kolve::shellext::testing

#define WINE_TEST_CONCAT2(a, b) a##b
// The extra level expands macro arguments before ## pastes them.
#define WINE_TEST_CONCAT(a, b) WINE_TEST_CONCAT2(a, b)
#define WINE_TEST(name)                                                                          \
  static void name();                                                                            \
  static ::kolve::shellext::testing::Registrar WINE_TEST_CONCAT(registrar_, name)(#name, &name); \
  static void name()

#define CHECK(condition)                                                                          \
  do {                                                                                            \
    if (!(condition)) ::kolve::shellext::testing::report_failure(__FILE__, __LINE__, #condition); \
  } while (0)

// The expression runs once, but expected is evaluated again for the message on a mismatch, so it
// must have no side effects.
#define CHECK_HR(expected, expression)                                                                           \
  do {                                                                                                           \
    const HRESULT check_hr_actual = (expression);                                                                \
    if (check_hr_actual != (expected))                                                                           \
      ::kolve::shellext::testing::report_failure(__FILE__, __LINE__,                                             \
                                                 std::string(#expression) + " gave " +                           \
                                                     ::kolve::shellext::testing::hex(check_hr_actual) +          \
                                                     ", expected " + ::kolve::shellext::testing::hex(expected)); \
  } while (0)
