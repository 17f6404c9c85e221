#pragma once
// Installer checksums the last update checks announced, by link; the
// download of such a link is verified against its checksum.
#include <optional>
#include <string>

struct _GChecksum;  // GLib's GChecksum

namespace kolve::update {

void remember_checksum(const std::string& url, const std::string& sha256);
void forget_checksum(const std::string& url);
std::optional<std::string> expected_checksum(const std::string& url);

// SHA-256 of a stream of bytes, as lower-case hex (GLib's GChecksum).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, size_t size);
  std::string hex();

 private:
  ::_GChecksum* checksum_;
};

}  // namespace kolve::update
