/*
 * Decodes base64 four characters at a time through a lookup table built at compile time. Each text
 * that is accepted has exactly one spelling, because padding is allowed only in the last group and
 * unused bits must be zero; anything else gives nullopt, not a partial result.
 */
#include "base64_strict.hpp"

#include <array>

namespace kolve::shellext {
namespace {

// Both markers are negative while real digits are 0 to 63, so one test for below zero catches
// padding and foreign characters alike.
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kPad = -2;

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  table[static_cast<unsigned char>('=')] = kPad;
  return table;
}

constexpr std::array<std::int8_t, 256> kTable = make_table();

std::int8_t value_of(char c) { return kTable[static_cast<unsigned char>(c)]; }

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
  // Empty text passes this test, skips the loop and decodes to an empty vector.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::int8_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = value_of(text[i + k]);
    // The first two characters of a group always carry data.
    if (v[0] < 0 || v[1] < 0) return std::nullopt;
    if (v[2] == kPad) {
      // "xx==": one byte; the low four bits of the second character are unused.
      if (!last || v[3] != kPad || (v[1] & 0x0F) != 0) return std::nullopt;
      // For "TQ==" the values are 19 and 16: 19 << 2 is 76, 16 >> 4 is 1, together 77, the letter
      // M.
      out.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
      break;
    }
    if (v[2] < 0) return std::nullopt;
    if (v[3] == kPad) {
      // "xxx=": two bytes; the low two bits of the third character are unused.
      if (!last || (v[2] & 0x03) != 0) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
      out.push_back(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
      break;
    }
    if (v[3] < 0) return std::nullopt;
    // For "TWFu" the values 19, 22, 5 and 46 give 76 | 1 = 77, 96 | 1 = 97 and 64 | 46 = 110,
    // which is "Man".
    out.push_back(static_cast<std::uint8_t>((v[0] << 2) | (v[1] >> 4)));
    out.push_back(static_cast<std::uint8_t>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
    out.push_back(static_cast<std::uint8_t>(((v[2] & 0x03) << 6) | v[3]));
  }
  return out;
}

}  // namespace kolve::shellext
