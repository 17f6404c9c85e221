#include "kolve/ai/text.hpp"

#include "text/unicode_space.hpp"

#include <glib.h>

#include <cstdint>

namespace kolve::ai {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Result of checking one sequence at a position.
struct SeqCheck {
  size_t length;  // bytes of a valid sequence, or bytes to drop when invalid
  bool valid;
  bool incomplete;  // the input ended inside a sequence that could still be valid
};

SeqCheck check_sequence(const unsigned char* p, size_t n) {
  unsigned char b = p[0];
  if (b < 0x80) return {1, true, false};
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return {1, false, false};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (k >= n) return {k, false, true};
    unsigned char c = p[k];
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (c < l || c > h) return {k, false, false};
  }
  return {need + 1, true, false};
}

// Decodes input into out; returns how many trailing bytes form an incomplete
// sequence (left undecoded) when keep_tail is set.
size_t decode_into(std::string_view input, std::string& out, bool keep_tail) {
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  size_t n = input.size();
  size_t i = 0, run = 0;  // run: start of the pending valid run
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    SeqCheck s = check_sequence(p + i, n - i);
    if (s.valid) {
      i += s.length;
      continue;
    }
    out.append(input.data() + run, i - run);
    if (s.incomplete && keep_tail) return n - i;
    out.append(kReplacement);
    i += s.incomplete ? n - i : s.length;
    run = i;
  }
  out.append(input.data() + run, n - run);
  return 0;
}

}  // namespace

void Utf8StreamDecoder::push_chunk(std::string_view bytes, std::string& out) {
  if (carry_.empty()) {
    size_t tail = decode_into(bytes, out, true);
    carry_.assign(bytes.substr(bytes.size() - tail));
    return;
  }
  // A sequence was split by the previous chunk: decode it together with this one.
  std::string joined = std::move(carry_);
  joined.append(bytes);
  size_t tail = decode_into(joined, out, true);
  carry_.assign(joined, joined.size() - tail, tail);
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_into(bytes, out, false);
  return out;
}

std::string_view trim_unicode(std::string_view text) { return text::trim_white_space(text); }

std::string lower_unicode(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string valid = decode_utf8_lossy(text);
  gchar* lowered = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out(lowered ? lowered : "");
  g_free(lowered);
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace kolve::ai
