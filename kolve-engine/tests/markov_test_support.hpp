// Helpers shared by the Markov tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <stdexcept>
#include <string>

#include "galileo_reader.hpp"
#include "kolve/markov.hpp"

namespace kolve::testing {

inline std::string numbered(const char* prefix, int i) {
  std::string id(prefix);
  id += std::to_string(i);
  return id;
}

// Only the bare name is passed in; the dft folder and the extension are added here.
inline std::string fixture_path(const std::string& name) {
  return std::string(KOLVE_FIXTURES_DIR) + "/dft/" + name + ".dft";
}

/**
 * The reference tree of that name. A missing or unreadable file ends the
 * test with an exception naming it (the test cannot go on without its tree).
 */
inline Tree load_dft(const std::string& name, double task_time = 1.0) {
  auto read = read_galileo_file(fixture_path(name));
  if (auto* error = std::get_if<std::string>(&read)) {
    throw std::runtime_error("reference tree " + fixture_path(name) + " is missing or unreadable (" + *error +
                             "); the tests read the reference trees from KOLVE_FIXTURES_DIR");
  }
  Tree tree = std::get<Tree>(std::move(read));
  // Overwrites whatever time the reader left in the tree, so a caller that passes none gets 1.0.
  tree.task_time = task_time;
  return tree;
}

// The allowed error scales with the expected value: expected 0.5 with tolerance 1e-12 accepts a
// difference of 5e-13. At expected 0 that bound shrinks to nothing, so a difference up to 1e-300
// passes instead. A NaN fails, because both comparisons are false.
inline ::testing::AssertionResult near_relative(double actual, double expected, double tolerance) {
  const double scale = std::fabs(expected);
  const double diff = std::fabs(actual - expected);
  if ((scale == 0.0 && diff <= 1e-300) || diff <= tolerance * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << std::setprecision(17) << actual << ", expected " << expected
                                       << ", relative error " << diff / scale;
}

// Records a non-fatal failure and returns a default T (0.0 for a double), so the test runs on and
// later checks may fail as well. Both error forms are ruled out before value() is taken.
template <class T>
T value_or_fail(EngineResult<T> result) {
  if (result.has_failure()) {
    ADD_FAILURE() << "Markov measure failed: " << result.failure().message;
    return T{};
  }
  if (result.has_validation_errors()) {
    const ValidationErrors& errors = result.validation_errors();
    ADD_FAILURE() << "Markov measure failed with " << errors.size() << " error(s), first kind "
                  << (errors.empty() ? std::string("?") : std::string(validation_error_kind_name(errors.front().kind)));
    return T{};
  }
  return std::move(result).value();
}

// A result with a failure but no validation errors also gives an empty list, so empty alone does
// not prove success.
template <class T>
ValidationErrors errors_of(const EngineResult<T>& result) {
  return result.has_validation_errors() ? result.validation_errors() : ValidationErrors{};
}

// On an error the returned space is empty, so assert its size before indexing into it.
inline StateSpace explore_or_fail(const MarkovModel& model, double t, bool stop) {
  auto result = explore_states(model, t, stop);
  if (auto* error = std::get_if<ValidationError>(&result)) {
    ADD_FAILURE() << "exploration failed: " << validation_error_kind_name(error->kind) << " " << error->count;
    return StateSpace{};
  }
  return std::get<StateSpace>(std::move(result));
}

}  // namespace kolve::testing
