// File-dialog filters: GTK's glob patterns are case-sensitive, so an
// extension is matched in any letter case by spelling each letter as a class.
#pragma once

#include <string>
#include <string_view>

namespace kolve::platform {

// "kol" -> "*.[kK][oO][lL]"; "*" -> "*"; a leading "." is dropped.
std::string extension_glob(std::string_view extension);

}  // namespace kolve::platform
