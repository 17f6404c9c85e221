// The reader of the update server's version manifest on any body, then the
// choice of the offer for each platform and its reply; the body's two halves
// also as version texts, whose order must be consistent.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kolve/update/manifest.hpp"
#include "kolve/update/select.hpp"
#include "kolve/update/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string_view left = body.substr(0, body.size() / 2), right = body.substr(body.size() / 2);
  auto a = kolve::update::parse_semantic_version(left);
  auto b = kolve::update::parse_semantic_version(right);
  (void)kolve::update::read_offered_version(body);
  if (a && b) {
    if (kolve::update::compare_versions(*a, *a) != 0) __builtin_trap();
    int ab = kolve::update::compare_versions(*a, *b), ba = kolve::update::compare_versions(*b, *a);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) __builtin_trap();
  }
  (void)kolve::update::is_newer(left, right);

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
