#include "commands/utf8.hpp"

#include <glib.h>

namespace kolve::commands {

bool is_valid_utf8(std::string_view bytes) {
  // GLib's check refuses NUL within the length it is given, but NUL is a
  // character like any other here: check the runs between them.
  size_t start = 0;
  while (true) {
    const size_t nul = bytes.find('\0', start);
    const size_t end = nul == std::string_view::npos ? bytes.size() : nul;
    if (end > start && !g_utf8_validate_len(bytes.data() + start, end - start, nullptr)) return false;
    if (nul == std::string_view::npos) return true;
    start = nul + 1;
  }
}

}  // namespace kolve::commands
