// File-dialog helpers. Filters: GTK's glob patterns are case-sensitive, so an
// extension is matched in any letter case by spelling each letter as a class.
#pragma once

#include <string>
#include <string_view>

namespace kolve::platform {

// "kol" -> "*.[kK][oO][lL]"; "*" -> "*"; a leading "." is dropped.
std::string extension_glob(std::string_view extension);

// The rejection of a file dialog that could not be shown (the web UI shows it after its own prefix).
std::string dialog_not_shown_text();

}  // namespace kolve::platform
