#pragma once
#include <string_view>

namespace kolve::commands {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Removes leading and trailing White_Space characters from UTF-8 text. Bytes
// that do not form a valid character end the trim on that side.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace kolve::commands
