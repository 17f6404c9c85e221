// Compact JSON forms of the result records.
#include "kolve/results.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kolve {

using nlohmann::ordered_json;

namespace {
// Invalid UTF-8 in an id must not make writing fail: replace it.
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

ordered_json importance_list_json(const std::vector<ImportanceEntry>& list) {
  ordered_json a = ordered_json::array();
  for (const auto& e : list) a.push_back(importance_entry_json(e));
  return a;
}

ordered_json cut_set_list_json(const CutSetList& sets) {
  ordered_json a = ordered_json::array();
  for (std::size_t k = 0; k < sets.size(); ++k) a.push_back(sets.ids(k));
  return a;
}
}  // namespace

ordered_json double_json(double value) { return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr); }

ordered_json optional_double_json(const std::optional<double>& value) {
  return value ? double_json(*value) : ordered_json(nullptr);
}

ordered_json importance_entry_json(const ImportanceEntry& entry) {
  return {{"event", entry.event}, {"value", double_json(entry.value)}};
}

ordered_json node_probability_json(const NodeProbability& entry) {
  return {{"node_id", entry.node_id}, {"prob", double_json(entry.prob)}};
}

ordered_json cut_sequence_json(const CutSequence& s) {
  return {{"events", s.events}, {"ordered", s.ordered}, {"probability", optional_double_json(s.probability)}};
}

ordered_json mttf_json(const Mttf& mttf) {
  switch (mttf.kind) {
    case MttfKind::Finite: return {{"kind", "finite"}, {"value", double_json(mttf.value)}};
    case MttfKind::Infinite: return {{"kind", "infinite"}};
    case MttfKind::NotApplicable: break;
  }
  return {{"kind", "not_applicable"}};
}

ordered_json quantitative_json(const Quantitative& q) {
  ordered_json cut_set_probability = ordered_json::array();
  for (double p : q.cut_set_probability) cut_set_probability.push_back(double_json(p));
  return {{"top_probability", double_json(q.top_probability)},
          {"top_probability_std_error", optional_double_json(q.top_probability_std_error)},
          {"cut_set_probability", cut_set_probability},
          {"birnbaum", importance_list_json(q.birnbaum)},
          {"fussell_vesely", importance_list_json(q.fussell_vesely)},
          {"raw", importance_list_json(q.raw)},
          {"rrw", importance_list_json(q.rrw)},
          {"mttf", mttf_json(q.mttf)}};
}

ordered_json tree_analysis_json(const TreeAnalysis& a) {
  ordered_json nodes = ordered_json::array();
  for (const auto& n : a.node_probabilities) nodes.push_back(node_probability_json(n));
  ordered_json sequences = ordered_json::array();
  for (const auto& s : a.min_cut_sequences) sequences.push_back(cut_sequence_json(s));
  ordered_json missing = ordered_json::array();
  for (const auto& id : a.missing_prob_events) missing.push_back(id);
  return {{"min_cut_sets", cut_set_list_json(a.min_cut_sets)},
          {"min_path_sets", cut_set_list_json(a.min_path_sets)},
          {"structural_importance", importance_list_json(a.structural_importance)},
          {"quantitative", a.quantitative ? quantitative_json(*a.quantitative) : ordered_json(nullptr)},
          {"missing_prob_events", missing},
          {"node_probabilities", nodes},
          {"min_cut_sequences", sequences},
          {"cut_sequences_approximate", a.cut_sequences_approximate}};
}

ordered_json curve_point_json(const CurvePoint& p) {
  return {{"t", double_json(p.t)},
          {"unreliability", double_json(p.unreliability)},
          {"density", optional_double_json(p.density)}};
}

ordered_json curve_points_json(const std::vector<CurvePoint>& points) {
  ordered_json a = ordered_json::array();
  for (const auto& p : points) a.push_back(curve_point_json(p));
  return a;
}

namespace {

// Streams a TreeAnalysis as the same text that dumping tree_analysis_json
// gives, without building the whole document in memory (the cut and path
// set lists can hold hundreds of thousands of ids).
class AnalysisWriter {
 public:
  struct IdTexts;

  using Sink = std::function<void(std::string_view)>;
  AnalysisWriter() = default;
  // With a sink, the text goes out in pieces of about kPiece bytes.
  explicit AnalysisWriter(const Sink* sink) : sink_(sink) { out_.reserve(kPiece + kSlack); }

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::string take() { return std::move(out_); }
  void flush() {
    if (sink_ != nullptr && !out_.empty()) {
      (*sink_)(out_);
      out_.clear();
    }
  }
  void flush_if_full() {
    if (sink_ != nullptr && out_.size() >= kPiece) flush();
  }

  void text(std::string_view s) { out_.append(s); }

  // Appends a finished piece (a set); with a sink the buffer is sent first
  // when the piece would take it past kPiece, so it keeps its first size
  // (the punctuation between pieces fits in the slack), and a piece larger
  // than that goes to the sink directly.
  void piece(const char* data, std::size_t bytes) {
    if (sink_ != nullptr && out_.size() + bytes > kPiece) {
      flush();
      if (bytes > kPiece) {
        (*sink_)(std::string_view(data, bytes));
        return;
      }
    }
    out_.append(data, bytes);
  }

  void id(const std::string& value) {
    if (is_plain(value)) {
      out_.push_back('"');
      out_.append(value);
      out_.push_back('"');
      return;
    }
    out_.append(escaped(value));
  }

  void number(double value) {
    const std::string_view t = number_text(value);
    out_.append(t.data(), t.size());
  }

  // The library's own shortest round-trip form, as its dump writes it, or
  // null; remembered for the last values seen, since the per-event lists of
  // a large tree repeat the same few values many times.
  std::string_view number_text(double value) {
    if (!std::isfinite(value)) return "null";
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    NumberText& slot = numbers_[((bits * 0x9E3779B97F4A7C15ULL) >> 56) & (kNumberSlots - 1)];
    if (slot.length == 0 || slot.bits != bits) {
      char* end = nlohmann::detail::to_chars(slot.text, slot.text + sizeof slot.text, value);
      slot.length = static_cast<std::uint8_t>(end - slot.text);
      slot.bits = bits;
    }
    return std::string_view(slot.text, slot.length);
  }

  // One {"<key>":<id>,"<name>":<number>} row (keys given with their quotes
  // and punctuation), put together in the scratch buffer and appended once.
  void id_number_row(std::string_view open, const std::string& id_value, std::string_view middle, double value) {
    const std::string_view id_text = is_plain(id_value) ? std::string_view() : std::string_view(escaped(id_value));
    const std::string_view number = number_text(value);
    const std::size_t bytes = open.size() + (id_text.empty() ? id_value.size() + 2 : id_text.size()) + middle.size() +
                              number.size() + 1;
    if (scratch_.size() < bytes) scratch_.resize(std::max(bytes, 2 * scratch_.size()));
    char* p = scratch_.data();
    std::memcpy(p, open.data(), open.size());
    p += open.size();
    if (id_text.empty()) {
      *p++ = '"';
      std::memcpy(p, id_value.data(), id_value.size());
      p += id_value.size();
      *p++ = '"';
    } else {
      std::memcpy(p, id_text.data(), id_text.size());
      p += id_text.size();
    }
    std::memcpy(p, middle.data(), middle.size());
    p += middle.size();
    std::memcpy(p, number.data(), number.size());
    p += number.size();
    *p++ = '}';
    out_.append(scratch_.data(), static_cast<std::size_t>(p - scratch_.data()));
  }

  void optional_number(const std::optional<double>& value) {
    if (value) {
      number(*value);
    } else {
      out_.append("null");
    }
  }

  void ids(const std::vector<std::string>& list) {
    if (plain_ids(list)) return;
    out_.push_back('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out_.push_back(',');
      id(list[i]);
    }
    out_.push_back(']');
  }

  // Writes a list of ids that need no escaping in one piece; returns false,
  // writing nothing, when one of them does.
  bool plain_ids(const std::vector<std::string>& list) {
    std::size_t bytes = 2;
    for (const std::string& value : list) {
      if (!is_plain(value)) return false;
      bytes += value.size() + 3;
    }
    scratch_.resize(std::max(scratch_.size(), bytes));
    char* p = scratch_.data();
    *p++ = '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) *p++ = ',';
      *p++ = '"';
      const std::string& value = list[i];
      for (char c : value) *p++ = c;
      *p++ = '"';
    }
    *p++ = ']';
    out_.append(scratch_.data(), static_cast<std::size_t>(p - scratch_.data()));
    return true;
  }

  // The family's sets; each id's text is made once, and a set is written
  // from its positions into a scratch buffer and appended in one piece.
  void sets(const CutSetList& list) {
    const IdTexts texts(list.table(), *this);
    if (list.row_words() > 0 && list.total_events() > 64 * list.table().size()) {
      rows_by_bytes(list, texts);
      return;
    }
    out_.push_back('[');
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (k) out_.push_back(',');
      const std::size_t bound = 2 + list.set_size(k) * texts.widest;
      if (scratch_.size() < bound) scratch_.resize(std::max(bound, 2 * scratch_.size()));
      char* p = scratch_.data();
      *p++ = '[';
      list.for_each_event(k, [&](std::uint32_t at) { p = texts.put(at, p); });
      if (list.set_size(k) > 0) --p;  // over the last comma
      *p++ = ']';
      piece(scratch_.data(), static_cast<std::size_t>(p - scratch_.data()));
    }
    out_.push_back(']');
  }

  template <class T, class Each>
  void list(const std::vector<T>& items, Each each) {
    out_.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out_.push_back(',');
      each(items[i]);
      flush_if_full();
    }
    out_.push_back(']');
  }

  // Large families of rows (long sets over many events): the text of each
  // byte of a row (8 positions, 256 patterns) is made once and a set is
  // written a byte at a time.
  void rows_by_bytes(const CutSetList& list, const IdTexts& texts) {
    const std::size_t words = list.row_words();
    const std::size_t groups = words * 8;
    std::vector<std::uint32_t> start(groups * 256 + 1, 0);
    std::string patterns;
    for (std::size_t g = 0; g < groups; ++g) {
      for (unsigned b = 0; b < 256; ++b) {
        start[g * 256 + b] = static_cast<std::uint32_t>(patterns.size());
        for (unsigned bit = 0; bit < 8; ++bit) {
          if ((b & (0x80u >> bit)) == 0) continue;
          const std::size_t at = g * 8 + bit;
          if (at < texts.length.size()) patterns.append(texts.text(static_cast<std::uint32_t>(at)));
        }
      }
    }
    start[groups * 256] = static_cast<std::uint32_t>(patterns.size());
    std::size_t widest = 0;
    for (std::size_t i = 0; i + 1 < start.size(); ++i) widest = std::max<std::size_t>(widest, start[i + 1] - start[i]);
    out_.push_back('[');
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (k) out_.push_back(',');
      const std::size_t bound = 2 + groups * widest;
      if (scratch_.size() < bound) scratch_.resize(bound);
      char* p = scratch_.data();
      *p++ = '[';
      const std::uint64_t* row = list.row(k);
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t word = row[w];
        if (word == 0) continue;
        for (std::size_t j = 0; j < 8; ++j) {
          const unsigned b = static_cast<unsigned>(word >> (56 - 8 * j)) & 0xFFu;
          if (b == 0) continue;
          const std::size_t at = (w * 8 + j) * 256 + b;
          const std::size_t n = start[at + 1] - start[at];
          std::memcpy(p, patterns.data() + start[at], n);
          p += n;
        }
      }
      if (list.set_size(k) > 0) --p;  // over the last comma
      *p++ = ']';
      piece(scratch_.data(), static_cast<std::size_t>(p - scratch_.data()));
    }
    out_.push_back(']');
  }

  // The JSON text of every id of a family's table followed by a comma. A
  // text of up to 16 bytes sits in a slot of its own and is copied as a
  // whole slot; longer ones are copied by length.
  struct IdTexts {
    static constexpr std::size_t kSlot = 16;
    std::vector<char> slots;
    std::vector<std::uint32_t> length;
    std::vector<std::string> long_text;  // empty where the slot holds the text
    std::size_t widest = kSlot;

    IdTexts(const std::vector<std::string>& table, AnalysisWriter& w) {
      slots.assign(table.size() * kSlot, 0);
      length.resize(table.size());
      long_text.resize(table.size());
      for (std::size_t i = 0; i < table.size(); ++i) {
        std::string text = is_plain(table[i]) ? '"' + table[i] + '"' : w.escaped(table[i]);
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
    // Writes text `at` at p (with up to kSlot bytes after it overwritten)
    // and returns the end of the text.
    char* put(std::uint32_t at, char* p) const {
      if (length[at] <= kSlot) {
        std::memcpy(p, slots.data() + std::size_t{at} * kSlot, kSlot);
      } else {
        std::memcpy(p, long_text[at].data(), length[at]);
      }
      return p + length[at];
    }
  };

  // Plain printable ASCII needs no escaping; anything else goes through the
  // JSON library (escapes, UTF-8 checks), once per distinct id.
  static bool is_plain(const std::string& value) {
    for (unsigned char c : value) {
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
  }
  const std::string& escaped(const std::string& value) {
    auto it = escaped_.find(value);
    if (it == escaped_.end()) it = escaped_.emplace(value, dump(ordered_json(value))).first;
    return it->second;
  }

  void importance(const std::vector<ImportanceEntry>& rows) {
    list(rows, [&](const ImportanceEntry& e) { id_number_row("{\"event\":", e.event, ",\"value\":", e.value); });
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;
  static constexpr std::size_t kSlack = 4096;
  static constexpr std::size_t kNumberSlots = 256;
  struct NumberText {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[64];
  };
  std::vector<NumberText> numbers_ = std::vector<NumberText>(kNumberSlots);
  const Sink* sink_ = nullptr;
  std::string out_;
  std::vector<char> scratch_;
  std::unordered_map<std::string, std::string> escaped_;
};

}  // namespace

namespace {
void write_analysis(AnalysisWriter& w, const TreeAnalysis& a);
}  // namespace

std::string write_tree_analysis(const TreeAnalysis& a) {
  AnalysisWriter w;
  std::size_t estimate = 4096;
  for (const CutSetList* list : {&a.min_cut_sets, &a.min_path_sets}) {
    // Each id as often as the average id of the table occurs.
    std::size_t table_bytes = 0;
    for (const std::string& id : list->table()) table_bytes += id.size() + 3;
    const std::size_t per_id = list->table().empty() ? 0 : table_bytes / list->table().size() + 1;
    estimate += 3 * list->size() + per_id * list->total_events();
  }
  w.reserve(estimate + 64 * (a.node_probabilities.size() + a.structural_importance.size() * 6));
  write_analysis(w, a);
  return w.take();
}

void write_tree_analysis(const TreeAnalysis& a, const std::function<void(std::string_view)>& sink) {
  AnalysisWriter w(&sink);
  write_analysis(w, a);
  w.flush();
}

namespace {
void write_analysis(AnalysisWriter& w, const TreeAnalysis& a) {
  w.text("{\"min_cut_sets\":");
  w.sets(a.min_cut_sets);
  w.text(",\"min_path_sets\":");
  w.sets(a.min_path_sets);
  w.text(",\"structural_importance\":");
  w.importance(a.structural_importance);
  w.text(",\"quantitative\":");
  if (a.quantitative) {
    const Quantitative& q = *a.quantitative;
    w.text("{\"top_probability\":");
    w.number(q.top_probability);
    w.text(",\"top_probability_std_error\":");
    w.optional_number(q.top_probability_std_error);
    w.text(",\"cut_set_probability\":");
    w.list(q.cut_set_probability, [&](double p) { w.number(p); });
    w.text(",\"birnbaum\":");
    w.importance(q.birnbaum);
    w.text(",\"fussell_vesely\":");
    w.importance(q.fussell_vesely);
    w.text(",\"raw\":");
    w.importance(q.raw);
    w.text(",\"rrw\":");
    w.importance(q.rrw);
    w.text(",\"mttf\":");
    w.text(dump(mttf_json(q.mttf)));
    w.text("}");
  } else {
    w.text("null");
  }
  w.text(",\"missing_prob_events\":");
  w.ids(a.missing_prob_events);
  w.text(",\"node_probabilities\":");
  w.list(a.node_probabilities,
         [&](const NodeProbability& n) { w.id_number_row("{\"node_id\":", n.node_id, ",\"prob\":", n.prob); });
  w.text(",\"min_cut_sequences\":");
  w.list(a.min_cut_sequences, [&](const CutSequence& s) { w.text(dump(cut_sequence_json(s))); });
  w.text(",\"cut_sequences_approximate\":");
  w.text(a.cut_sequences_approximate ? "true" : "false");
  w.text("}");
}
}  // namespace
std::string write_curve_point(const CurvePoint& point) { return dump(curve_point_json(point)); }
std::string write_curve_points(const std::vector<CurvePoint>& points) { return dump(curve_points_json(points)); }
std::string write_mttf(const Mttf& mttf) { return dump(mttf_json(mttf)); }

}  // namespace kolve
