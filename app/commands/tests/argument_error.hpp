#pragma once
// The text of a refusal that must be an argument error: its code says so.
#include <gtest/gtest.h>
#include <kolve/result.hpp>

#include <string>

namespace kolve::commands {

template <class T>
std::string argument_error(const Result<T>& result) {
  if (result.ok()) return "(an answer)";
  EXPECT_EQ(result.error().code, "invalid_arguments") << result.error().message;
  return result.error().message;
}

}  // namespace kolve::commands
