// The rows of bits of a family being listed, held as they come and put in
// the family's order at the end.
//
// Long rows of a large family are mostly the same few words: a set of a
// tree is made of a few choices per module, and each word of the row (64
// events in bytewise order of their ids) takes one of a handful of values
// across tens of thousands of sets. Such rows are held as one- or two-byte
// codes into a table of the values of each word, an eighth or a quarter of
// the bytes of the bits (gen-2000-2's 73,440 path sets: 2.3 instead of
// 18.8 MB). Where the words take too many values the rows stay bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kolve/cut_set_list.hpp"

namespace kolve {

class RowFamily {
 public:
  // Rows of `words` 64-bit words; `count` rows are to come.
  RowFamily(std::size_t words, std::uint64_t count);

  // One row (laid out as CutSetList::of_rows says) with `length` bits set.
  void add(const std::uint64_t* row, std::uint32_t length);

  // The family over `table`: the rows by length, then as numbers from the
  // first word on, the greater first (the set that holds the lowest
  // position the other lacks).
  CutSetList finish(CutSetList::Table table);

  // Whether the rows are held as codes (for tests).
  bool coded() const { return code_bytes_ > 0; }

 private:
  static constexpr std::uint32_t kNoCode = 0xFFFFFFFFu;
  struct Slot {
    std::uint64_t value = 0;
    std::uint32_t word = 0;
    std::uint32_t code = kNoCode;  // kNoCode: empty
  };

  std::uint32_t code_of(std::size_t w, std::uint64_t value);
  void grow_index();
  void widen();
  void to_bits();
  std::size_t rows() const { return lengths_.size(); }

  std::size_t words_;
  std::uint64_t count_;
  std::size_t code_bytes_ = 0;  // 0: bits
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint8_t> codes_;
  // Each word's values in the order they first came, and an index of them
  // by (word, value) with open addressing.
  std::vector<std::vector<std::uint64_t>> values_;
  std::vector<Slot> index_;
  std::size_t num_values_ = 0;
  std::size_t max_values_ = 0;
  // The codes of the row being added, and the last value and code of each
  // word (consecutive sets mostly share their words).
  std::vector<std::uint32_t> row_codes_;
  std::vector<std::uint64_t> last_value_;
  std::vector<std::uint32_t> last_code_;
  std::vector<std::uint32_t> lengths_;
};

}  // namespace kolve
