// The command bodies' own decoding of argument values on any JSON text: the
// string, flag and count arguments, the strict base64 of binary file
// contents, the UTF-8 check and white-space trimming of texts, and the check
// of a path for parent components.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include <kolve/arg_reader.hpp>

#include "commands/base64_strict.hpp"
#include "commands/path_check.hpp"
#include "commands/utf8.hpp"
#include "text/unicode_space.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The raw bytes as one text value.
  (void)kolve::commands::decode_base64_strict(text);
  (void)kolve::commands::is_valid_utf8(text);
  if (kolve::commands::is_valid_utf8(text)) {
    std::string_view trimmed = kolve::text::trim_white_space(text);
    if (trimmed.size() > text.size() || !kolve::commands::is_valid_utf8(trimmed)) __builtin_trap();
  }
  (void)kolve::commands::has_parent_component(text);

  nlohmann::json args = nlohmann::json::parse(text, nullptr, false);
  if (args.is_discarded()) return 0;
  (void)kolve::describe_json_value(args);
  const kolve::ArgReader in("write_file", args);
  for (const char* key : {"path", "contents", "url", "version", "provider", "key", "data", "overwrite", "count"}) {
    auto s = in.string(key);
    if (s) {
      const std::string& value = *s;
      (void)kolve::commands::decode_base64_strict(value);
      (void)kolve::commands::has_parent_component(value);
      if (kolve::commands::is_valid_utf8(value)) (void)kolve::text::trim_white_space(value);
    }
    (void)in.optional_string(key);
    (void)in.boolean(key);
    (void)in.count(key);
  }
  return 0;
}
