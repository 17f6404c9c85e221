/*
 * Keeps one process-wide table from link to checksum, shared by callers on different threads
 * through a single mutex, and wraps GLib's incremental hash. A later entry for a link replaces the
 * earlier one, and nothing outlives the process.
 */
#include "kolve/update/checksums.hpp"

#include <glib.h>

#include <map>
#include <mutex>

namespace kolve::update {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& table() {
  static std::map<std::string, std::string> t;
  return t;
}

}  // namespace

void remember_checksum(const std::string& url, const std::string& sha256) {
  std::lock_guard<std::mutex> guard(lock());
  table()[url] = sha256;
}

void forget_checksum(const std::string& url) {
  std::lock_guard<std::mutex> guard(lock());
  table().erase(url);
}

std::optional<std::string> expected_checksum(const std::string& url) {
  std::lock_guard<std::mutex> guard(lock());
  auto it = table().find(url);
  if (it == table().end()) return std::nullopt;
  // The copy is made before the guard releases the mutex.
  return it->second;
}

Sha256::Sha256() : checksum_(g_checksum_new(G_CHECKSUM_SHA256)) {}
Sha256::~Sha256() { g_checksum_free(checksum_); }

void Sha256::update(const void* data, size_t size) {
  const auto* bytes = static_cast<const guchar*>(data);
  while (size > 0) {
    // GLib takes a signed length and reads a negative one as NUL-terminated text, hence the cap.
    gssize step = static_cast<gssize>(std::min<size_t>(size, G_MAXSSIZE));
    g_checksum_update(checksum_, bytes, step);
    bytes += step;
    size -= static_cast<size_t>(step);
  }
}

// Reading the digest closes the checksum: later update calls add nothing.
std::string Sha256::hex() { return g_checksum_get_string(checksum_); }

}  // namespace kolve::update
