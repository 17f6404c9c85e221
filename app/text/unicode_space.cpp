#include "text/unicode_space.hpp"

#include <glib.h>

namespace kolve::text {

bool is_white_space(char32_t c) {
  // GLib's space test covers the separators (Zs, Zl, Zp) and tab, line feed,
  // form feed and carriage return; White_Space also has the line tabulation
  // and the next-line control.
  return g_unichar_isspace(static_cast<gunichar>(c)) || c == 0x0B || c == 0x85;
}

namespace {

// The valid character that starts at `at` and ends at or before `end`, with its
// length; length 0 where the bytes there are not one.
struct Decoded {
  gunichar c = 0;
  size_t length = 0;
};

Decoded decode(std::string_view text, size_t at, size_t end) {
  const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(end - at));
  // GLib answers -1 for invalid bytes and -2 for a cut sequence or a NUL,
  // none of which is white space.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return {};
  return {c, static_cast<size_t>(g_utf8_next_char(text.data() + at) - (text.data() + at))};
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode(text, begin, text.size());
    if (d.length == 0 || !is_white_space(d.c)) break;
    begin += d.length;
  }
  size_t end = text.size();
  while (end > begin) {
    // The last character's first byte: at most three continuation bytes back.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    const Decoded d = decode(text, start, end);
    if (d.length == 0 || start + d.length != end || !is_white_space(d.c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace kolve::text
