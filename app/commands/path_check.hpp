#pragma once
#include <string_view>

namespace kolve::commands {

// True when any component of the path is exactly "..". "/" and "\" both
// separate components, except after the verbatim prefix "\\?\", where only
// "\" does.
bool has_parent_component(std::string_view path);

}  // namespace kolve::commands
