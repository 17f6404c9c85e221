// A family of event sets (minimal cut or path sets) held compactly: the ids
// of the family's events once, in a table in bytewise order, and each set as
// positions into that table. Large trees have tens of thousands of sets of
// hundreds of events each; as lists of strings they took hundreds of MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace kolve {

class CutSetList {
 public:
  using Lists = std::vector<std::vector<std::string>>;
  using Table = std::shared_ptr<const std::vector<std::string>>;

  CutSetList() = default;
  // The sets as given: order of the sets and of the ids within each kept.
  CutSetList(const Lists& sets);
  CutSetList(std::initializer_list<std::vector<std::string>> sets) : CutSetList(Lists(sets)) {}

  // Sets as rows of bits (words > 0): slot s is bits[s * words, (s + 1) * words), table
  // position p at bit 63 - p % 64 of word p / 64, lengths[s] its number of
  // set bits; set k of the family is slot order[k]. `table` is sorted and
  // has no two equal entries, so a row lists its ids in bytewise order.
  static CutSetList of_rows(Table table, std::size_t words, std::vector<std::uint64_t> bits,
                            std::vector<std::uint32_t> lengths, std::vector<std::uint32_t> order);
  // The same rows held as codes: word w of every row is one of the values
  // values[value_start[w], value_start[w + 1]) (ascending), and slot s holds
  // at codes[(s * words + w) * code_bytes] the index of its word w among
  // them, in code_bytes (1 or 2) bytes, most significant first.
  static CutSetList of_coded_rows(Table table, std::size_t words, std::size_t code_bytes,
                                  std::vector<std::uint8_t> codes, std::vector<std::uint64_t> values,
                                  std::vector<std::uint32_t> value_start, std::vector<std::uint32_t> lengths,
                                  std::vector<std::uint32_t> order);
  // Sets as runs of positions: slot s is positions[start[s], start[s + 1]);
  // set k of the family is slot order[k].
  static CutSetList of_positions(Table table, std::vector<std::uint32_t> positions, std::vector<std::size_t> start,
                                 std::vector<std::uint32_t> order);

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  // Number of events of set k, and of all sets together.
  std::size_t set_size(std::size_t k) const;
  std::uint64_t total_events() const { return total_events_; }

  // When the sets are rows of bits (row_words() > 0): word w of set k's
  // row, laid out as of_rows says.
  std::size_t row_words() const { return words_; }
  std::uint64_t row_word(std::size_t k, std::size_t w) const {
    const std::size_t slot = order_[k];
    return code_bytes_ == 0 ? bits_[slot * words_ + w] : values_[value_start_[w] + code(slot, w)];
  }
  // When the rows are held as codes (code_bytes() > 0, see of_coded_rows):
  // the values of word w, ascending, and the codes of set k's words,
  // code_bytes() each.
  std::size_t code_bytes() const { return code_bytes_; }
  const std::uint64_t* column_values(std::size_t w) const { return values_.data() + value_start_[w]; }
  std::size_t column_size(std::size_t w) const { return value_start_[w + 1] - value_start_[w]; }
  const std::uint8_t* row_codes(std::size_t k) const {
    return codes_.data() + std::size_t{order_[k]} * words_ * code_bytes_;
  }

  // The table of ids the positions refer to (empty for an empty family).
  const std::vector<std::string>& table() const;

  // Calls each(position) for every event of set k, in the set's order.
  template <class Each>
  void for_each_event(std::size_t k, Each each) const {
    const std::size_t slot = order_[k];
    if (words_ > 0) {
      for (std::size_t w = 0; w < words_; ++w) {
        std::uint64_t word = code_bytes_ == 0 ? bits_[slot * words_ + w] : values_[value_start_[w] + code(slot, w)];
        while (word) {
          const int high = __builtin_clzll(word);
          each(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(high)));
          word &= ~(std::uint64_t{1} << (63 - high));
        }
      }
      return;
    }
    for (std::size_t i = start_[slot]; i < start_[slot + 1]; ++i) each(positions_[i]);
  }

  // The ids of set k, and every set as ids.
  std::vector<std::string> ids(std::size_t k) const;
  Lists lists() const;

  // Same sets in the same order, each with the same ids in the same order.
  friend bool operator==(const CutSetList& a, const CutSetList& b);

 private:
  std::uint32_t code(std::size_t slot, std::size_t w) const {
    const std::uint8_t* c = codes_.data() + (slot * words_ + w) * code_bytes_;
    return code_bytes_ == 1 ? c[0] : std::uint32_t{c[0]} << 8 | c[1];
  }

  Table table_;
  std::size_t words_ = 0;       // > 0: rows of bits; 0: runs of positions
  std::size_t code_bytes_ = 0;  // rows: > 0 held as codes, 0 as bits
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint8_t> codes_;
  std::vector<std::uint64_t> values_;
  std::vector<std::uint32_t> value_start_;
  std::vector<std::uint32_t> lengths_;
  std::vector<std::uint32_t> positions_;
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> order_;
  std::uint64_t total_events_ = 0;
};

// The sets as [[id, ...], ...], for test failure messages.
void PrintTo(const CutSetList& sets, std::ostream* out);

}  // namespace kolve
