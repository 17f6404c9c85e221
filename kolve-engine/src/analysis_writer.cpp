// The compact JSON text of a TreeAnalysis, streamed: the same text that
// dumping tree_analysis_json gives, without building the whole document in
// memory (the cut and path set lists can hold hundreds of thousands of ids).
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kolve/results.hpp"
#include "set_text.hpp"
#include "text_out.hpp"

namespace kolve {

namespace {

// Writes a TreeAnalysis as one compact JSON object into a TextOut, which either collects a string
// or feeds a sink. write_analysis fixes the order of the keys and drives an AnalysisWriter, which
// copies the long lists of ids and numbers straight into the buffer. Small nested parts, the mttf
// and the cut sequences, are still built as JSON values and dumped here, with invalid UTF-8
// replaced instead of thrown on. One writer serves one run and carries its memos of number texts
// and escaped ids through it.
std::string dump(const nlohmann::ordered_json& j) {
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

class AnalysisWriter {
 public:
  explicit AnalysisWriter(TextOut& out) : out_(out) {}

  void text(std::string_view s) { out_.append(s); }

  void number(double value) { out_.append(number_text(value)); }

  // The library's own shortest round-trip form, as its dump writes it, or
  // null; remembered for the last values seen, since the per-event lists of
  // a large tree repeat the same few values many times.
  std::string_view number_text(double value) {
    if (!std::isfinite(value)) return "null";
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The shift leaves the top 8 bits of the product, a slot from 0 to 255, so a table of more
    // than 256 slots would need a smaller shift to be used in full. Bits are compared, not values,
    // so 0.0 and -0.0 keep their different texts.
    NumberText& slot = numbers_[((bits * 0x9E3779B97F4A7C15ULL) >> 56) & (kNumberSlots - 1)];
    // A colliding value overwrites the slot, so the returned view holds only until the next call;
    // callers copy it out before that.
    if (slot.length == 0 || slot.bits != bits) {
      // to_chars writes no terminating null, hence the stored length.
      char* end = nlohmann::detail::to_chars(slot.text, slot.text + sizeof slot.text, value);
      slot.length = static_cast<std::uint8_t>(end - slot.text);
      slot.bits = bits;
    }
    return std::string_view(slot.text, slot.length);
  }

  // One {"<key>":<id>,"<name>":<number>} row (keys given with their quotes
  // and punctuation), written in one piece.
  void id_number_row(std::string_view open, const std::string& id_value, std::string_view middle, double value) {
    const bool plain = is_plain_id(id_value);
    // The escaped text already carries its quotes, so only a plain id gets them below. The view
    // stays valid because unordered_map keeps references to its elements through a rehash.
    const std::string_view id_text = plain ? std::string_view(id_value) : std::string_view(escaped(id_value));
    const std::string_view number = number_text(value);
    // Exact for a plain id: E1 with 0.5 in an importance row takes 9 + 2 + 2 + 9 + 3 + 1 = 26
    // bytes. An escaped id leaves two bytes over, which is why done gets the real end.
    const std::size_t bytes = open.size() + id_text.size() + 2 + middle.size() + number.size() + 1;
    char* p = out_.room(bytes);
    std::memcpy(p, open.data(), open.size());
    p += open.size();
    if (plain) *p++ = '"';
    std::memcpy(p, id_text.data(), id_text.size());
    p += id_text.size();
    if (plain) *p++ = '"';
    std::memcpy(p, middle.data(), middle.size());
    p += middle.size();
    std::memcpy(p, number.data(), number.size());
    p += number.size();
    *p++ = '}';
    out_.done(p);
  }

  void optional_number(const std::optional<double>& value) {
    if (value) {
      number(*value);
    } else {
      out_.append("null");
    }
  }

  void ids(const std::vector<std::string>& list) {
    std::size_t bytes = 2;
    // An upper bound: 3 covers two quotes and a comma, so the ids a and b reserve 2 + 4 + 4 = 10
    // bytes for the 9 of the finished list. The escaped texts made here are found in the memo by
    // the second pass.
    for (const std::string& value : list) bytes += (is_plain_id(value) ? value.size() : escaped(value).size()) + 3;
    // Nothing else may be written to out_ until done, as p points into its buffer.
    char* p = out_.room(bytes);
    *p++ = '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) *p++ = ',';
      const std::string& value = list[i];
      if (is_plain_id(value)) {
        *p++ = '"';
        std::memcpy(p, value.data(), value.size());
        p += value.size();
        *p++ = '"';
      } else {
        const std::string& e = escaped(value);
        std::memcpy(p, e.data(), e.size());
        p += e.size();
      }
    }
    *p++ = ']';
    out_.done(p);
  }

  void sets(const CutSetList& list) { write_sets(out_, list); }

  // The callback writes one JSON value per item and no comma; an empty vector gives [].
  template <class T, class Each>
  void list(const std::vector<T>& items, Each each) {
    out_.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out_.push_back(',');
      each(items[i]);
      // No pointer from room is held between items, so the buffer may be passed on here.
      out_.flush_if_full();
    }
    out_.push_back(']');
  }

  void importance(const std::vector<ImportanceEntry>& rows) {
    list(rows, [&](const ImportanceEntry& e) { id_number_row("{\"event\":", e.event, ",\"value\":", e.value); });
  }

 private:
  // Each id that needs escaping goes through the JSON library once.
  const std::string& escaped(const std::string& value) {
    auto it = escaped_.find(value);
    if (it == escaped_.end()) it = escaped_.emplace(value, escaped_id(value)).first;
    return it->second;
  }

  // Must stay a power of two, since number_text masks with kNumberSlots - 1.
  static constexpr std::size_t kNumberSlots = 256;
  struct NumberText {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[64];
  };
  TextOut& out_;
  std::vector<NumberText> numbers_ = std::vector<NumberText>(kNumberSlots);
  std::unordered_map<std::string, std::string> escaped_;
};

// A field added to tree_analysis_json must be added here at the same place, or the two texts
// differ. An absent optional keeps its key and is written as null.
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
    w.text(",\"monte_carlo_reason\":");
    if (q.monte_carlo_reason) {
      w.text("\"");
      // The code goes between the quotes unescaped, so it must hold no character that JSON
      // escapes; the same goes for the limit code below.
      w.text(monte_carlo_reason_code(*q.monte_carlo_reason));
      w.text("\"");
    } else {
      w.text("null");
    }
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
  w.text(",\"cut_sequences_limit\":");
  if (a.cut_sequences_limit) {
    w.text("\"");
    w.text(cut_sequence_limit_code(*a.cut_sequences_limit));
    w.text("\"");
  } else {
    w.text("null");
  }
  w.text("}");
}

}  // namespace

std::string write_tree_analysis(const TreeAnalysis& a) {
  TextOut out;
  std::size_t estimate = 4096;
  for (const CutSetList* list : {&a.min_cut_sets, &a.min_path_sets}) {
    // Each id as often as the average id of the table occurs.
    std::size_t table_bytes = 0;
    for (const std::string& id : list->table()) table_bytes += id.size() + 3;
    const std::size_t per_id = list->table().empty() ? 0 : table_bytes / list->table().size() + 1;
    // Three event names of two letters give 15 table bytes and per_id 6, so two sets with three
    // events in total add 3 * 2 + 6 * 3 = 24. A wrong estimate affects only memory and regrowth,
    // not the text.
    estimate += 3 * list->size() + per_id * list->total_events();
  }
  // 64 bytes a row; five importance lists are written, the sixth share is slack.
  out.reserve(estimate + 64 * (a.node_probabilities.size() + a.structural_importance.size() * 6));
  AnalysisWriter w(out);
  write_analysis(w, a);
  return out.take();
}

void write_tree_analysis(const TreeAnalysis& a, const std::function<void(std::string_view)>& sink) {
  TextOut out(&sink);
  AnalysisWriter w(out);
  write_analysis(w, a);
  // Passes on what is still buffered; without it the end of the JSON would not reach the sink.
  out.flush();
}

}  // namespace kolve
