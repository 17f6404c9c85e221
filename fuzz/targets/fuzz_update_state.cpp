// The reader of the skipped-version record (update.json) on any text; what it
// accepts must survive a write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/update_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto skipped = kolve::commands::read_skipped_version(text);
  if (skipped) {
    auto again = kolve::commands::read_skipped_version(kolve::commands::write_update_state(*skipped));
    if (!again || *again != *skipped) __builtin_trap();
  }
  return 0;
}
