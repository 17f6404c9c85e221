// The compact family of event sets.
#include "kolve/cut_set_list.hpp"

#include <algorithm>
#include <numeric>
#include <ostream>
#include <unordered_map>
#include <utility>

namespace kolve {

namespace {
// Stores a family of event sets as positions in a table of ids and turns them back into ids on
// request. One form keeps all positions in a single run that start_ cuts into sets; the other
// keeps rows, plain or coded, with their sizes in lengths_. A words_ above zero marks the row
// form. Set k is not slot k: order_ maps the one to the other, so sets can be listed in a new
// order without moving their data. Reading, comparing and printing go through for_each_event,
// whatever the form.
const std::vector<std::string>& no_ids() {
  static const std::vector<std::string> empty;
  return empty;
}
}  // namespace

CutSetList::CutSetList(const Lists& sets) {
  std::vector<std::string> table;
  for (const auto& set : sets) table.insert(table.end(), set.begin(), set.end());
  std::sort(table.begin(), table.end());
  // With duplicates gone each id has exactly one position. The sets {b, a} and {b} give the table
  // [a, b], positions_ [1, 0, 1] and start_ [0, 2, 3].
  table.erase(std::unique(table.begin(), table.end()), table.end());
  std::unordered_map<std::string, std::uint32_t> position;
  for (std::size_t p = 0; p < table.size(); ++p) position.emplace(table[p], static_cast<std::uint32_t>(p));
  start_.push_back(0);
  for (const auto& set : sets) {
    for (const std::string& id : set) positions_.push_back(position.at(id));
    // The closing offset of one set is the opening offset of the next, so start_ has one entry
    // more than there are sets, and an empty set repeats an offset.
    start_.push_back(positions_.size());
  }
  order_.resize(sets.size());
  std::iota(order_.begin(), order_.end(), 0u);
  total_events_ = positions_.size();
  table_ = std::make_shared<const std::vector<std::string>>(std::move(table));
}

CutSetList CutSetList::of_rows(Table table, std::size_t words, std::vector<std::uint64_t> bits,
                               std::vector<std::uint32_t> lengths, std::vector<std::uint32_t> order) {
  CutSetList out;
  out.table_ = std::move(table);
  out.words_ = words;
  out.bits_ = std::move(bits);
  out.lengths_ = std::move(lengths);
  out.order_ = std::move(order);
  for (std::uint32_t n : out.lengths_) out.total_events_ += n;
  return out;
}

CutSetList CutSetList::of_coded_rows(Table table, std::size_t words, std::size_t code_bytes,
                                     std::vector<std::uint8_t> codes, std::vector<std::uint64_t> values,
                                     std::vector<std::uint32_t> value_start, std::vector<std::uint32_t> lengths,
                                     std::vector<std::uint32_t> order) {
  // No plain bits are passed, but sizes and the event total come from lengths_ alone, so they hold
  // for coded rows too.
  CutSetList out = of_rows(std::move(table), words, {}, std::move(lengths), std::move(order));
  out.code_bytes_ = code_bytes;
  out.codes_ = std::move(codes);
  out.values_ = std::move(values);
  out.value_start_ = std::move(value_start);
  return out;
}

CutSetList CutSetList::of_positions(Table table, std::vector<std::uint32_t> positions, std::vector<std::size_t> start,
                                    std::vector<std::uint32_t> order) {
  CutSetList out;
  out.table_ = std::move(table);
  out.positions_ = std::move(positions);
  // Must end with a closing offset, because set_size reads the entry after the slot.
  out.start_ = std::move(start);
  out.order_ = std::move(order);
  out.total_events_ = out.positions_.size();
  return out;
}

std::size_t CutSetList::set_size(std::size_t k) const {
  const std::size_t slot = order_[k];
  return words_ > 0 ? lengths_[slot] : start_[slot + 1] - start_[slot];
}

// A list without a table still has to return a reference, so it gets the static empty vector.
const std::vector<std::string>& CutSetList::table() const { return table_ ? *table_ : no_ids(); }

std::vector<std::string> CutSetList::ids(std::size_t k) const {
  const std::vector<std::string>& names = table();
  std::vector<std::string> out;
  out.reserve(set_size(k));
  for_each_event(k, [&](std::uint32_t p) { out.push_back(names[p]); });
  return out;
}

CutSetList::Lists CutSetList::lists() const {
  Lists out;
  out.reserve(size());
  for (std::size_t k = 0; k < size(); ++k) out.push_back(ids(k));
  return out;
}

bool operator==(const CutSetList& a, const CutSetList& b) {
  // Cheap totals first, before any set is read.
  if (a.size() != b.size() || a.total_events_ != b.total_events_) return false;
  const std::vector<std::string>& ta = a.table();
  const std::vector<std::string>& tb = b.table();
  std::vector<std::uint32_t> xs, ys;
  for (std::size_t k = 0; k < a.size(); ++k) {
    // Equal sizes also keep the index into ys within bounds below.
    if (a.set_size(k) != b.set_size(k)) return false;
    xs.clear();
    ys.clear();
    a.for_each_event(k, [&](std::uint32_t p) { xs.push_back(p); });
    b.for_each_event(k, [&](std::uint32_t p) { ys.push_back(p); });
    for (std::size_t i = 0; i < xs.size(); ++i) {
      // Names are compared, not positions, since the two lists may number the same id differently.
      // The order of the sets and of the events within them counts.
      if (ta[xs[i]] != tb[ys[i]]) return false;
    }
  }
  return true;
}

void PrintTo(const CutSetList& sets, std::ostream* out) {
  *out << '[';
  for (std::size_t k = 0; k < sets.size(); ++k) {
    *out << (k ? ",[" : "[");
    bool first = true;
    sets.for_each_event(k, [&](std::uint32_t p) {
      *out << (first ? "" : ",") << '"' << sets.table()[p] << '"';
      first = false;
    });
    *out << ']';
  }
  *out << ']';
}

}  // namespace kolve
