// The thumbnail extraction of the shell extension on any file's bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "extract.hpp"
#include "thumbnail_member.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> file(data, size);
  (void)kolve::shellext::find_thumbnail_member(file);
  auto png = kolve::shellext::extract_thumbnail_png(file);
  if (png && (png->size() < kolve::shellext::kPngSignature.size())) __builtin_trap();
  return 0;
}
