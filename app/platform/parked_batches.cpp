/*
 * Keeps large texts in memory until the page has fetched them piece by piece. park stores a text
 * under a random token, fetch_parked_script builds the script that carries the token to the page,
 * and answer_parked_request turns each request for it into one take_part call. One mutex guards
 * the map and its byte total, and a text counts at its full size until its last part is handed
 * out.
 */
#include "platform/parked_batches.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace kolve::platform {
namespace {

std::optional<std::string> random_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from where it stopped.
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
    // High half first: the byte 0xA7 becomes "a7", so 16 bytes give 32 digits.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace

std::optional<std::string> ParkedBatches::park(std::string&& text) {
  std::lock_guard lock(mutex_);
  // bytes_ never exceeds kMaxBytes, so the subtraction cannot wrap, as adding the sizes first
  // might.
  if (parked_.size() >= kMaxBatches || text.size() > kMaxBytes - bytes_) return std::nullopt;
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto token = random_token();
    if (!token) return std::nullopt;
    if (parked_.count(*token)) continue;
    // The size must be read before the text is moved away in the next statement.
    bytes_ += text.size();
    parked_.emplace(*token, Parked{std::move(text), 0});
    return token;
  }
  return std::nullopt;
}

std::optional<ParkedBatches::Part> ParkedBatches::take_part(std::string_view token, std::size_t max_bytes) {
  std::lock_guard lock(mutex_);
  auto it = parked_.find(token);
  if (it == parked_.end()) return std::nullopt;
  Parked& p = it->second;
  const std::string& text = p.text;
  std::size_t rest = text.size() - p.served;
  if (rest <= max_bytes) {
    // text refers to p.text, so its size is taken off before the move below empties it.
    bytes_ -= text.size();
    Part part{p.served == 0 ? std::move(p.text) : text.substr(p.served), true};
    parked_.erase(it);
    return part;
  }
  // end before a continuation byte, so that each part is whole UTF-8
  std::size_t end = p.served + (max_bytes == 0 ? 1 : max_bytes);
  while (end > p.served + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  // With "abé" (4 bytes) and max_bytes 3, end steps back from 3 to 2 and the part is "ab". With
  // max_bytes 1 the third call starts at the é, steps forward to 4 and gives both its bytes.
  Part part{text.substr(p.served, end - p.served), end == text.size()};
  p.served = end;
  // Stepping forward over a character can reach the end of the text although more than max_bytes
  // remained.
  if (part.last) {
    bytes_ -= text.size();
    parked_.erase(it);
  }
  return part;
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
  if (auto part = parked.take_part(token, ParkedBatches::kPartBytes)) return {true, std::move(part->text), part->last};
  return {false, "no batch is parked under this token", true};
}

std::string fetch_parked_script(std::string_view token) {
  // The token is hexadecimal: nothing to escape.
  return "window.__kolveReceiveParked&&window.__kolveReceiveParked(\"" + std::string(token) + "\")";
}

}  // namespace kolve::platform
