#pragma once
// Standard reason phrases of HTTP status codes.
#include <optional>
#include <string>
#include <string_view>

namespace kolve::http {

// The standard reason phrase of a status code, or none for a code without one.
std::optional<std::string_view> reason_phrase(int status);

// "401 Unauthorized"; a code without a standard phrase is followed by
// "<unknown status code>".
std::string status_text(int status);

}  // namespace kolve::http
