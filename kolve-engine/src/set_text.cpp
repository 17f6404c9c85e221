// Writing families of sets: from positions, a row byte at a time, or a row
// word at a time.
#include "set_text.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace kolve {

std::string escaped_id(const std::string& id) {
  return nlohmann::ordered_json(id).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The JSON text of every id of a family's table followed by a comma. A text
// of up to 16 bytes sits in a slot of its own and is copied as a whole slot;
// longer ones are copied by length.
struct IdTexts {
  static constexpr std::size_t kSlot = 16;
  std::vector<char> slots;
  std::vector<std::uint32_t> length;
  std::vector<std::string> long_text;  // empty where the slot holds the text
  std::size_t widest = kSlot;

  explicit IdTexts(const std::vector<std::string>& table) {
    slots.assign(table.size() * kSlot, 0);
    length.resize(table.size());
    long_text.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      std::string text = is_plain_id(table[i]) ? '"' + table[i] + '"' : escaped_id(table[i]);
      text.push_back(',');
      length[i] = static_cast<std::uint32_t>(text.size());
      widest = std::max(widest, text.size());
      if (text.size() <= kSlot) {
        std::memcpy(slots.data() + i * kSlot, text.data(), text.size());
      } else {
        long_text[i] = std::move(text);
      }
    }
  }
  std::string_view text(std::uint32_t at) const {
    return length[at] <= kSlot ? std::string_view(slots.data() + std::size_t{at} * kSlot, length[at])
                               : std::string_view(long_text[at]);
  }
  // Writes text `at` at p (with up to kSlot bytes after it overwritten) and
  // returns the end of the text.
  char* put(std::uint32_t at, char* p) const {
    if (length[at] <= kSlot) {
      std::memcpy(p, slots.data() + std::size_t{at} * kSlot, kSlot);
    } else {
      std::memcpy(p, long_text[at].data(), length[at]);
    }
    return p + length[at];
  }
};

// Texts of pieces of a row: piece i is text[start[i], start[i + 1]), the ids
// of its set bits in order, each followed by a comma; `widest[g]` is the
// longest text of group g (a byte or a word of the row).
struct PieceTexts {
  std::string text;
  std::vector<std::uint32_t> start{0};
  std::vector<std::size_t> widest;

  void add(std::uint64_t bits, std::size_t first_position, const IdTexts& ids) {
    while (bits) {
      const int high = __builtin_clzll(bits);
      const std::size_t at = first_position + static_cast<std::size_t>(high);
      if (at < ids.length.size()) text.append(ids.text(static_cast<std::uint32_t>(at)));
      bits &= ~(std::uint64_t{1} << (63 - high));
    }
    start.push_back(static_cast<std::uint32_t>(text.size()));
  }
  std::size_t length(std::size_t i) const { return start[i + 1] - start[i]; }
  char* put(std::size_t i, char* p) const {
    const std::size_t n = start[i + 1] - start[i];
    std::memcpy(p, text.data() + start[i], n);
    return p + n;
  }
};

// Writes set k as `[` + what write_ids(k, p) puts at p + `]`, with the comma
// before every set but the first; `bound` is the most any set takes.
template <class WriteIds>
void each_set(TextOut& out, const CutSetList& sets, std::size_t bound, WriteIds write_ids) {
  out.push_back('[');
  for (std::size_t k = 0; k < sets.size(); ++k) {
    char* p = out.room(bound + 3);
    if (k) *p++ = ',';
    *p++ = '[';
    p = write_ids(k, p);
    if (sets.set_size(k) > 0) --p;  // over the last comma
    *p++ = ']';
    out.done(p);
  }
  out.push_back(']');
}

// Rows held as codes, whose words take few values: the text of every value
// of every word is made once and a set is written a word at a time. Empty
// where those texts would take more than this.
constexpr std::size_t kMostWordText = std::size_t{8} << 20;

bool word_texts(const CutSetList& sets, const IdTexts& ids, PieceTexts& out) {
  if (sets.code_bytes() == 0) return false;
  const std::size_t words = sets.row_words();
  std::uint64_t bytes = 0;
  for (std::size_t w = 0; w < words; ++w) {
    for (std::size_t i = 0; i < sets.column_size(w); ++i)
      bytes += static_cast<std::uint64_t>(__builtin_popcountll(sets.column_values(w)[i])) * ids.widest;
  }
  if (bytes > kMostWordText) return false;
  for (std::size_t w = 0; w < words; ++w) {
    std::size_t widest = 0;
    for (std::size_t i = 0; i < sets.column_size(w); ++i) {
      out.add(sets.column_values(w)[i], w * 64, ids);
      widest = std::max(widest, out.length(out.start.size() - 2));
    }
    out.widest.push_back(widest);
  }
  return true;
}

// Rows a byte at a time: the text of each byte of a row (8 positions, 256
// patterns) is made once.
PieceTexts byte_texts(std::size_t words, const IdTexts& ids) {
  PieceTexts out;
  for (std::size_t g = 0; g < words * 8; ++g) {
    std::size_t widest = 0;
    for (std::uint64_t b = 0; b < 256; ++b) {
      out.add(b << 56, g * 8, ids);
      widest = std::max(widest, out.length(out.start.size() - 2));
    }
    out.widest.push_back(widest);
  }
  return out;
}

}  // namespace

void write_sets(TextOut& out, const CutSetList& sets) {
  const IdTexts ids(sets.table());
  const std::size_t words = sets.row_words();
  // Large families of rows (long sets over many events).
  if (words > 0 && sets.total_events() > 64 * sets.table().size()) {
    PieceTexts texts;
    if (word_texts(sets, ids, texts)) {
      std::size_t bound = 0;
      for (std::size_t w = 0; w < words; ++w) bound += texts.widest[w];
      // The texts of word w's values start at first[w].
      std::vector<std::size_t> first(words, 0);
      for (std::size_t w = 1; w < words; ++w) first[w] = first[w - 1] + sets.column_size(w - 1);
      if (sets.code_bytes() == 1) {
        each_set(out, sets, bound, [&](std::size_t k, char* p) {
          const std::uint8_t* codes = sets.row_codes(k);
          for (std::size_t w = 0; w < words; ++w) p = texts.put(first[w] + codes[w], p);
          return p;
        });
      } else {
        each_set(out, sets, bound, [&](std::size_t k, char* p) {
          const std::uint8_t* codes = sets.row_codes(k);
          for (std::size_t w = 0; w < words; ++w)
            p = texts.put(first[w] + (std::size_t{codes[2 * w]} << 8 | codes[2 * w + 1]), p);
          return p;
        });
      }
      return;
    }
    texts = byte_texts(words, ids);
    std::size_t bound = 0;
    for (std::size_t g = 0; g < words * 8; ++g) bound += texts.widest[g];
    each_set(out, sets, bound, [&](std::size_t k, char* p) {
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t word = sets.row_word(k, w);
        if (word == 0) continue;
        for (std::size_t j = 0; j < 8; ++j) {
          const unsigned b = static_cast<unsigned>(word >> (56 - 8 * j)) & 0xFFu;
          if (b != 0) p = texts.put((w * 8 + j) * 256 + b, p);
        }
      }
      return p;
    });
    return;
  }
  out.push_back('[');
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const std::size_t bound = 3 + sets.set_size(k) * ids.widest;
    char* p = out.room(bound);
    if (k) *p++ = ',';
    *p++ = '[';
    sets.for_each_event(k, [&](std::uint32_t at) { p = ids.put(at, p); });
    if (sets.set_size(k) > 0) --p;  // over the last comma
    *p++ = ']';
    out.done(p);
  }
  out.push_back(']');
}

}  // namespace kolve
