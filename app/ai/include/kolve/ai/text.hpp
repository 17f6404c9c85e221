#pragma once
// Text helpers of the AI client: UTF-8 decoding of a byte stream, Unicode
// white-space trimming and lower-casing.
#include <string>
#include <string_view>

namespace kolve::ai {

// Decodes a stream of bytes as UTF-8 across chunk boundaries. Each invalid
// sequence becomes one U+FFFD; an incomplete sequence at the end of a chunk
// (at most 3 bytes) waits in the carry for the next chunk.
class Utf8StreamDecoder {
 public:
  // Appends the decoded text of the chunk to out.
  void push_chunk(std::string_view bytes, std::string& out);
  const std::string& carry() const { return carry_; }

 private:
  std::string carry_;
};

// The whole of the bytes as UTF-8, invalid sequences (an incomplete one at the
// end included) replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes white space in the Unicode sense at both ends.
std::string_view trim_unicode(std::string_view text);

// Unicode lower case (locale-independent).
std::string lower_unicode(std::string_view text);

bool contains(std::string_view text, std::string_view part);

}  // namespace kolve::ai
