// Rows of a family held as codes of their words, or as bits.
#include "row_family.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "kolve/bdd.hpp"

namespace kolve {

namespace {
// Families of fewer words than this (64 KiB of bits) are held as bits.
constexpr std::uint64_t kCodedFromWords = 8192;

// First slot to probe for a value at word w. The word number goes into the hash because all words
// share one index and often hold equal values. `mask` must be a power of two less one.
std::size_t slot_of(std::size_t w, std::uint64_t value, std::size_t mask) {
  return BddManager::mix(value ^ (std::uint64_t{w} * 0x9E3779B97F4A7C15ULL)) & mask;
}
}  // namespace

// `count` sizes the reserves and decides the form, so it should be known beforehand. With 32 words
// per row, 256 rows make 8192 words and start as one-byte codes; 255 rows are held as bits.
RowFamily::RowFamily(std::size_t words, std::uint64_t count) : words_(words), count_(count) {
  lengths_.reserve(count);
  if (words > 0 && count * words >= kCodedFromWords) {
    code_bytes_ = 1;
    codes_.reserve(count * words);
    values_.resize(words);
    // Codes pay while the tables of values stay well below the bits saved.
    max_values_ = count * words / 12;
    // The size must be a power of two, as size - 1 serves as the probe mask. Fresh slots are empty
    // by default.
    index_.resize(1024);
    row_codes_.resize(words);
    last_value_.resize(words);
    // Marks that no word has a previous value yet. Without it a first row with a zero word would
    // match the zeros in last_value_ and take a code never given out.
    last_code_.assign(words, kNoCode);
  } else {
    bits_.reserve(count * words);
  }
}

// Codes for the whole row are gathered in row_codes_ before any is stored, because the form may
// change midway: from one byte to two, or to bits.
void RowFamily::add(const std::uint64_t* row, std::uint32_t length) {
  if (code_bytes_ > 0) {
    bool wide = false;
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint64_t value = row[w];
      // A word equal to that of the row before reuses its code without a look into the index.
      if (last_code_[w] == kNoCode || last_value_[w] != value) {
        const std::uint32_t code = code_of(w, value);
        if (code == kNoCode) {
          // Nothing of this row is stored yet, so only the earlier rows are converted; the row
          // itself is then appended as bits below.
          to_bits();
          break;
        }
        last_value_[w] = value;
        last_code_[w] = code;
      }
      row_codes_[w] = last_code_[w];
      wide |= last_code_[w] > 0xFF;
    }
    // Must come before the row is stored, so that all codes in codes_ have one width.
    if (code_bytes_ == 1 && wide) widen();
    if (code_bytes_ == 1) {
      for (std::uint32_t c : row_codes_) codes_.push_back(static_cast<std::uint8_t>(c));
    } else if (code_bytes_ == 2) {
      for (std::uint32_t c : row_codes_) {
        codes_.push_back(static_cast<std::uint8_t>(c >> 8));
        codes_.push_back(static_cast<std::uint8_t>(c));
      }
    }
  }
  // Tested afresh rather than as an else, since to_bits may have set code_bytes_ to 0 during this
  // very call.
  if (code_bytes_ == 0) bits_.insert(bits_.end(), row, row + words_);
  // Done last: rows() counts these lengths, and to_bits relies on it to cover complete rows alone.
  lengths_.push_back(length);
}

// The code of `value` as word w, given the next one where it is new; kNoCode
// where the family has too many values for codes.
std::uint32_t RowFamily::code_of(std::size_t w, std::uint64_t value) {
  std::size_t mask = index_.size() - 1;
  std::size_t slot = slot_of(w, value, mask);
  // Ends at an empty slot at the latest, as the index is kept at most half full.
  while (index_[slot].code != kNoCode) {
    if (index_[slot].value == value && index_[slot].word == w) return index_[slot].code;
    slot = (slot + 1) & mask;
  }
  std::vector<std::uint64_t>& seen = values_[w];
  // A word has at most 65536 values, codes 0 to 0xFFFF, which two bytes can hold. max_values_
  // bounds the values of all words together: 12000 words in the family allow 1000.
  if (seen.size() > 0xFFFF || num_values_ >= max_values_) return kNoCode;
  const auto code = static_cast<std::uint32_t>(seen.size());
  seen.push_back(value);
  index_[slot] = Slot{value, static_cast<std::uint32_t>(w), code};
  // The new slot is filled before this, so growing carries it along. With 1024 slots the 513th
  // value doubles the index.
  if (++num_values_ * 2 > index_.size()) grow_index();
  return code;
}

void RowFamily::grow_index() {
  std::vector<Slot> old(index_.size() * 2);
  old.swap(index_);
  const std::size_t mask = index_.size() - 1;
  // Slots depend on the mask, so every entry is placed again. Entries are distinct, hence no
  // comparison of values.
  for (const Slot& s : old) {
    if (s.code == kNoCode) continue;
    std::size_t slot = slot_of(s.word, s.value, mask);
    while (index_[slot].code != kNoCode) slot = (slot + 1) & mask;
    index_[slot] = s;
  }
}

// One-byte codes to two-byte ones, most significant byte first.
void RowFamily::widen() {
  std::vector<std::uint8_t> wide;
  // Reserves for the full family, as more rows follow.
  wide.reserve(count_ * words_ * 2);
  for (std::uint8_t c : codes_) {
    wide.push_back(0);
    wide.push_back(c);
  }
  codes_.swap(wide);
  code_bytes_ = 2;
}

// The rows so far back to bits, and every further row as bits.
void RowFamily::to_bits() {
  bits_.reserve(count_ * words_);
  // Row r starts at code r * words_; each code leads back to its value in the table of its own
  // word. Two bytes 1 and 2 read as 258.
  for (std::size_t r = 0; r < rows(); ++r) {
    for (std::size_t w = 0; w < words_; ++w) {
      const std::uint8_t* c = codes_.data() + (r * words_ + w) * code_bytes_;
      const std::uint32_t code = code_bytes_ == 1 ? c[0] : std::uint32_t{c[0]} << 8 | c[1];
      bits_.push_back(values_[w][code]);
    }
  }
  // Only after the loop, which still needs the old width. From here on add no longer calls
  // code_of, whose index is emptied below.
  code_bytes_ = 0;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<std::uint8_t>().swap(codes_);
  std::vector<std::vector<std::uint64_t>>().swap(values_);
  std::vector<Slot>().swap(index_);
}

// Sorts row numbers and leaves the rows where they are. The storage is moved into the result, so
// the family is used up afterwards.
CutSetList RowFamily::finish(CutSetList::Table table) {
  std::vector<std::uint32_t> order(rows());
  std::iota(order.begin(), order.end(), 0u);
  if (code_bytes_ == 0) {
    const std::size_t words = words_;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::uint32_t la = lengths_[a], lb = lengths_[b];
      if (la != lb) return la < lb;
      const std::uint64_t* x = bits_.data() + std::size_t{a} * words;
      const std::uint64_t* y = bits_.data() + std::size_t{b} * words;
      for (std::size_t w = 0; w < words; ++w) {
        // Position 0 is the top bit of word 0, so the greater word holds the lower position: of
        // {0, 5} and {1, 2}, the first set comes first.
        if (x[w] != y[w]) return x[w] > y[w];
      }
      return false;
    });
    return CutSetList::of_rows(std::move(table), words_, std::move(bits_), std::move(lengths_), std::move(order));
  }
  // Each word's values in ascending order, and the codes renumbered to
  // match: codes then compare as their values do.
  std::vector<std::uint64_t> values;
  // Values of word w lie in `values` from value_start[w] up to value_start[w + 1]; `rank` uses the
  // same offsets.
  std::vector<std::uint32_t> value_start{0};
  std::vector<std::uint32_t> rank;
  for (std::size_t w = 0; w < words_; ++w) {
    const std::vector<std::uint64_t>& seen = values_[w];
    std::vector<std::uint32_t> by_value(seen.size());
    std::iota(by_value.begin(), by_value.end(), 0u);
    std::sort(by_value.begin(), by_value.end(), [&](std::uint32_t a, std::uint32_t b) { return seen[a] < seen[b]; });
    rank.resize(value_start.back() + seen.size());
    for (std::size_t i = 0; i < by_value.size(); ++i) {
      values.push_back(seen[by_value[i]]);
      // Values first seen as 9, 4, 7 have codes 0, 1, 2; sorted they are 4, 7, 9, so the ranks of
      // the old codes are 2, 0, 1.
      rank[value_start.back() + by_value[i]] = static_cast<std::uint32_t>(i);
    }
    value_start.push_back(static_cast<std::uint32_t>(values.size()));
  }
  std::vector<std::vector<std::uint64_t>>().swap(values_);
  std::vector<Slot>().swap(index_);
  const std::size_t row_bytes = words_ * code_bytes_;
  // Can be done in place: ranks of a word cover the same range as its codes, so the width still
  // fits.
  for (std::size_t r = 0; r < rows(); ++r) {
    std::uint8_t* c = codes_.data() + r * row_bytes;
    for (std::size_t w = 0; w < words_; ++w, c += code_bytes_) {
      if (code_bytes_ == 1) {
        c[0] = static_cast<std::uint8_t>(rank[value_start[w] + c[0]]);
      } else {
        const std::uint32_t code = rank[value_start[w] + (std::uint32_t{c[0]} << 8 | c[1])];
        c[0] = static_cast<std::uint8_t>(code >> 8);
        c[1] = static_cast<std::uint8_t>(code);
      }
    }
  }
  // Codes most significant byte first: bytewise order is the rows' order.
  const std::uint8_t* codes = codes_.data();
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t la = lengths_[a], lb = lengths_[b];
    if (la != lb) return la < lb;
    // Greater first, as in the sort of bits, so both forms list a family in the same order.
    return std::memcmp(codes + std::size_t{a} * row_bytes, codes + std::size_t{b} * row_bytes, row_bytes) > 0;
  });
  return CutSetList::of_coded_rows(std::move(table), words_, code_bytes_, std::move(codes_), std::move(values),
                                   std::move(value_start), std::move(lengths_), std::move(order));
}

}  // namespace kolve
