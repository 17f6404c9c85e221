#include "kolve/update/text.hpp"

#include "text/unicode_space.hpp"

namespace kolve::update {

std::string_view trim_unicode_space(std::string_view text) { return text::trim_white_space(text); }

}  // namespace kolve::update
