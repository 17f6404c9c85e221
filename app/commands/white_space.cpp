#include "commands/white_space.hpp"

#include <optional>

namespace kolve::commands {

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

struct Decoded {
  char32_t c;
  size_t length;
};

// Decodes the character that starts at byte `at`; the text is assumed to be
// valid UTF-8 only as far as these bytes look like one character.
std::optional<Decoded> decode_at(std::string_view s, size_t at) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(at);
  if (c < 0x80) return Decoded{c, 1};
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || at + n > s.size()) return std::nullopt;
  char32_t v = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return std::nullopt;
    v = (v << 6) | (b(at + i) & 0x3F);
  }
  return Decoded{v, n};
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode_at(text, begin);
    if (!d || !is_unicode_white_space(d->c)) break;
    begin += d->length;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;  // find the lead byte of the last character
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    auto d = decode_at(text, start);
    if (!d || start + d->length != end || !is_unicode_white_space(d->c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace kolve::commands
