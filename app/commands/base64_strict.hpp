#pragma once
#include <string>
#include <string_view>
#include <variant>

namespace kolve::commands {

struct Base64Fault {
  std::string message;  // names the kind of fault, e.g. "Invalid padding"
};

// Decodes standard base64 strictly: the standard alphabet only, canonical "="
// padding (length a multiple of 4), zero unused bits in the last symbol. The
// empty text decodes to no bytes.
std::variant<std::string, Base64Fault> decode_base64_strict(std::string_view text);

}  // namespace kolve::commands
