/*
 * Checks base64 text completely before decoding it, so that each kind of fault gets its own
 * message. One pass finds foreign symbols and the start of the padding, then the length, padding
 * and last symbol are checked, and only then does GLib decode.
 */
#include "commands/base64_strict.hpp"

#include <glib.h>

namespace kolve::commands {

namespace {

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Base64Fault invalid_symbol(unsigned char c, size_t offset) {
  return {"Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + "."};
}

}  // namespace

std::variant<std::string, Base64Fault> decode_base64_strict(std::string_view text) {
  // Stays at text.size() until the first "=" is seen, so that value means no padding so far.
  // "AB=C" is refused for symbol 61 at offset 2.
  size_t first_pad = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      if (first_pad == text.size()) first_pad = i;
      continue;
    }
    if (symbol_value(c) < 0) return invalid_symbol(c, i);
    // A symbol after padding: the padding stands in the middle of the text.
    if (first_pad != text.size()) return invalid_symbol('=', first_pad);
  }

  const size_t symbols = first_pad;
  const size_t padding = text.size() - symbols;
  const size_t tail = symbols % 4;
  // A single leftover symbol carries 6 bits, too few for a byte.
  if (tail == 1) return Base64Fault{"Invalid input length."};
  // Two leftover symbols need two "=", three need one; the outer % 4 turns the 4 of a full group
  // into 0.
  if (padding != (4 - tail) % 4) return Base64Fault{"Invalid padding"};
  if (tail != 0) {
    const size_t last = symbols - 1;
    // Two symbols hold 12 bits for one byte, leaving 4 unused; three hold 18 for two bytes,
    // leaving 2. "QQ==" passes as Q is 16, while "QR==" fails as R is 17.
    const int unused_mask = tail == 2 ? 0x0F : 0x03;
    if (symbol_value(static_cast<unsigned char>(text[last])) & unused_mask) {
      return Base64Fault{"Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) + ", offset " +
                         std::to_string(last) + "."};
    }
  }
  if (text.empty()) return std::string();

  // The text is now known to be canonical; GLib does the decoding itself.
  std::string owned(text);
  gsize length = 0;
  guchar* bytes = g_base64_decode(owned.c_str(), &length);
  // Built with the explicit length, since decoded bytes may include zeros.
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

}  // namespace kolve::commands
