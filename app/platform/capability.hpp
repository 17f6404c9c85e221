// Which built-in "plugin:" commands the page in window "main" may call.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kolve::platform {

// The allowed commands, each "plugin:" + group + "|" + command, sorted.
std::span<const std::string_view> allowed_builtin_commands();

// True when `full_name` may run for a page of the program's own content in a
// window labelled `window_label`.
bool capability_allows(std::string_view full_name, std::string_view window_label, bool local_content);

std::string builtin_refused_text(std::string_view full_name);
std::string builtin_unsupported_text(std::string_view full_name);

}  // namespace kolve::platform
