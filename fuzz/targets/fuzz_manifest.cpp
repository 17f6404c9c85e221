// The reader of the update server's version manifest on any body, then the
// choice of the offer for each platform and its reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kolve/update/manifest.hpp"
#include "kolve/update/select.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  kolve::update::ManifestRead read = kolve::update::read_manifest(body);
  if (!read.manifest) {
    if (read.error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  for (const char* platform : {"linux-x86_64", "windows-x86_64", "linux", "windows"}) {
    auto selection = kolve::update::select_update("1.9.0", *read.manifest, platform);
    (void)kolve::update::to_json(selection.result).dump();
  }
  return 0;
}
