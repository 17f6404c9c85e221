#pragma once
// Unicode white space in UTF-8 text, for the host's commands and its AI and
// update clients alike.
#include <string_view>

namespace kolve::text {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space characters at either end. Bytes that do not
// form a valid character are never taken for white space: they end the trim
// on their side.
std::string_view trim_white_space(std::string_view text);

}  // namespace kolve::text
