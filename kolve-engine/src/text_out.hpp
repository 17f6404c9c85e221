// The text a result writer makes: one whole string, or pieces of about
// 64 KiB handed to a sink as they fill (for results too large to hold
// twice: hundreds of MB of sets). A piece of known greatest size, such as
// one set, is written in place: room(n) gives the place for up to n bytes,
// done(end) keeps what was written up to end. With a sink that place is the
// buffer itself, so the text is copied once on its way out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kolve {

class TextOut {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Without a sink the text is kept whole (take()).
  explicit TextOut(const Sink* sink = nullptr) : sink_(sink) {
    if (sink_ != nullptr) buffer_.resize(kPiece + kSlack);
  }

  // Room for a whole text of about `bytes` (without a sink).
  void reserve(std::size_t bytes) {
    if (sink_ == nullptr) whole_.reserve(bytes);
  }
  std::string take() { return std::move(whole_); }

  void append(const char* data, std::size_t bytes) {
    if (sink_ == nullptr) {
      whole_.append(data, bytes);
      return;
    }
    if (used_ + bytes > buffer_.size()) {
      flush();
      if (bytes > buffer_.size()) {
        (*sink_)(std::string_view(data, bytes));
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, data, bytes);
    used_ += bytes;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char c) {
    if (sink_ == nullptr) {
      whole_.push_back(c);
      return;
    }
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = c;
  }

  // The place for a piece of at most `bound` bytes; nothing else may be
  // written before done().
  char* room(std::size_t bound) {
    if (sink_ != nullptr && bound <= kPiece) {
      if (used_ + bound > buffer_.size()) flush();
      return buffer_.data() + used_;
    }
    if (scratch_.size() < bound) scratch_.resize(std::max(bound, 2 * scratch_.size()));
    in_scratch_ = true;
    return scratch_.data();
  }
  void done(const char* end) {
    if (in_scratch_) {
      in_scratch_ = false;
      append(scratch_.data(), static_cast<std::size_t>(end - scratch_.data()));
      return;
    }
    used_ = static_cast<std::size_t>(end - buffer_.data());
  }

  // With a sink: hands over what is written when a piece is full, or all
  // of it.
  void flush_if_full() {
    if (used_ >= kPiece) flush();
  }
  void flush() {
    if (sink_ != nullptr && used_ > 0) {
      (*sink_)(std::string_view(buffer_.data(), used_));
      used_ = 0;
    }
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;
  static constexpr std::size_t kSlack = 4096;

  const Sink* sink_;
  std::string whole_;
  std::vector<char> buffer_;  // with a sink: the piece being filled
  std::size_t used_ = 0;
  std::vector<char> scratch_;
  bool in_scratch_ = false;
};

}  // namespace kolve
