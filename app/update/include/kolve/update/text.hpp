#pragma once
// Small text helpers of the update client.
#include <string_view>

namespace kolve::update {

// The text without Unicode white space (White_Space property) at either end.
// Bytes that are not valid UTF-8 are never taken for white space.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kolve::update
