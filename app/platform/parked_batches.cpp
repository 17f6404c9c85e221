#include "platform/parked_batches.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace kolve::platform {
namespace {

std::optional<std::string> random_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace

std::optional<std::string> ParkedBatches::park(std::string&& text) {
  std::lock_guard lock(mutex_);
  if (parked_.size() >= kMaxBatches || text.size() > kMaxBytes - bytes_) return std::nullopt;
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto token = random_token();
    if (!token) return std::nullopt;
    if (parked_.count(*token)) continue;
    bytes_ += text.size();
    parked_.emplace(*token, std::move(text));
    return token;
  }
  return std::nullopt;
}

std::optional<std::string> ParkedBatches::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  auto it = parked_.find(token);
  if (it == parked_.end()) return std::nullopt;
  std::string text = std::move(it->second);
  parked_.erase(it);
  bytes_ -= text.size();
  return text;
}

void ParkedBatches::clear() {
  std::lock_guard lock(mutex_);
  parked_.clear();
  bytes_ = 0;
}

std::size_t ParkedBatches::count() const {
  std::lock_guard lock(mutex_);
  return parked_.size();
}

std::size_t ParkedBatches::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

ParkedAnswer answer_parked_request(ParkedBatches& parked, std::string_view token) {
  if (auto text = parked.take(token)) return {true, std::move(*text)};
  return {false, "no batch is parked under this token"};
}

std::string fetch_parked_script(std::string_view token) {
  // The token is hexadecimal: nothing to escape.
  return "window.__kolveReceiveParked&&window.__kolveReceiveParked(\"" + std::string(token) + "\")";
}

}  // namespace kolve::platform
