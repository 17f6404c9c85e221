#pragma once
// Base64 decoding that accepts only the canonical form: the standard alphabet
// with "+" and "/", "=" padding to a multiple of four characters, no unused
// non-zero bits and nothing else (no white space, line breaks or prefixes).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kolve::shellext {

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

}  // namespace kolve::shellext
