// kolve-thumbnailer: the file managers' thumbnailer for Kolve project files.
//   kolve-thumbnailer -s SIZE INPUT OUTPUT
// Writes the project's embedded thumbnail, shrunk to fit SIZE pixels, as the
// PNG file OUTPUT. Exits 0 on success, 1 when the file has no usable
// thumbnail or the output cannot be written, 2 on a wrong command line.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "thumbnail_file.hpp"

namespace {

int usage() {
  std::fputs("usage: kolve-thumbnailer -s SIZE INPUT OUTPUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 5 || std::string_view(argv[1]) != "-s") return usage();
    std::string_view size_text(argv[2]);
    std::uint32_t size = 0;
    auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (ec != std::errc() || end != size_text.data() + size_text.size() || size == 0) return usage();
    const std::string error = kolve::shellext::write_thumbnail({argv[3], argv[4], size});
    if (!error.empty()) {
      std::fprintf(stderr, "kolve-thumbnailer: %s: %s\n", argv[3], error.c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolve-thumbnailer: %s\n", e.what());
  } catch (...) {
    std::fputs("kolve-thumbnailer: unexpected failure\n", stderr);
  }
  return 1;
}
