#include "commands/packed_analysis.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kolve::commands {

namespace {

using ordered = nlohmann::ordered_json;

std::string dump(const ordered& j) { return j.dump(-1, ' ', false, ordered::error_handler_t::replace); }

// The packed lists are written straight into the reply's text: their long
// texts (positions, base64) need no escaping, and a JSON library's writer
// would copy and escape several MB of them character by character (das9201's
// path sets: 4.7 MB, some 80 ms a reply).
std::size_t decimal_digits(std::uint32_t n) {
  std::size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

/** The length of the sets' text of positions (without writing it). */
std::size_t positions_text_size(const CutSetList& sets) {
  std::size_t size = sets.size() > 0 ? sets.size() - 1 : 0;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    std::size_t events = 0;
    sets.for_each_event(k, [&](std::uint32_t position) {
      size += decimal_digits(position);
      ++events;
    });
    if (events > 1) size += events - 1;
  }
  return size;
}

/**
 * Sets held as rows of bits list their ids in the table's order, so a row
 * says a set exactly; where the rows' base64 is the shorter text (sets that
 * hold much of the table: das9201's path sets, 83 of 122 events each, 0.4 MB
 * instead of 4.7 MB) the sets go as rows.
 */
bool rows_are_shorter(const CutSetList& sets) {
  if (sets.row_words() == 0 || sets.empty()) return false;
  const std::size_t row_bytes = sets.size() * sets.row_words() * 8;
  return (row_bytes + 2) / 3 * 4 < positions_text_size(sets);
}

void append_packed_rows(std::string& out, const CutSetList& sets, const ordered& ids) {
  const std::size_t words = sets.row_words();
  std::vector<unsigned char> bytes(sets.size() * words * 8);
  std::size_t at = 0;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t word = sets.row_word(k, w);
      for (int b = 7; b >= 0; --b) bytes[at++] = static_cast<unsigned char>(word >> (8 * b));
    }
  }
  out += R"({"kind":"packed_rows","count":)";
  out += std::to_string(sets.size());
  out += R"(,"ids":)";
  out += dump(ids);
  out += R"(,"words":)";
  out += std::to_string(words);
  out += R"(,"rows":")";
  out += base64_encode(bytes.data(), bytes.size());
  out += "\"}";
}

void append_packed_sets(std::string& out, const CutSetList& sets) {
  ordered ids = ordered::array();
  for (const std::string& id : sets.table()) ids.push_back(id);
  if (rows_are_shorter(sets)) return append_packed_rows(out, sets, ids);
  out += R"({"kind":"packed_sets","count":)";
  out += std::to_string(sets.size());
  out += R"(,"ids":)";
  out += dump(ids);
  out += R"(,"sets":")";
  out.reserve(out.size() + sets.total_events() * 4 + sets.size() + 2);
  char digits[16];
  for (std::size_t k = 0; k < sets.size(); ++k) {
    if (k > 0) out.push_back(' ');
    bool first = true;
    sets.for_each_event(k, [&](std::uint32_t position) {
      if (!first) out.push_back(',');
      first = false;
      const auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
      out.append(digits, end);
    });
  }
  out += "\"}";
}

void append_packed_numbers(std::string& out, const std::vector<double>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(double));
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
    for (std::size_t b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  out += R"({"kind":"packed_numbers","count":)";
  out += std::to_string(values.size());
  out += R"(,"float64le":")";
  out += base64_encode(bytes.data(), bytes.size());
  out += "\"}";
}

/** `"key":` as the writer puts it. */
void append_key(std::string& out, const std::string& key, bool first) {
  if (!first) out.push_back(',');
  out += dump(ordered(key));
  out.push_back(':');
}

}  // namespace

std::string base64_encode(const unsigned char* bytes, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  if (i < size) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (i + 1 < size) n |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string write_packed_tree_analysis(const kolve::TreeAnalysis& a) {
  // Everything but the long lists as the engine writes it, then those in their packed forms,
  // each member in its place. (a copy, so that a member the analysis gains later is written too)
  kolve::TreeAnalysis rest = a;
  rest.min_cut_sets = {};
  rest.min_path_sets = {};
  if (rest.quantitative) rest.quantitative->cut_set_probability = {};
  const ordered members = ordered::parse(kolve::write_tree_analysis(rest));
  std::string out;
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : members.items()) {
    append_key(out, key, first);
    first = false;
    if (key == "min_cut_sets") append_packed_sets(out, a.min_cut_sets);
    else if (key == "min_path_sets") append_packed_sets(out, a.min_path_sets);
    else if (key == "quantitative" && value.is_object() && a.quantitative) {
      out.push_back('{');
      bool first_in = true;
      for (const auto& [q_key, q_value] : value.items()) {
        append_key(out, q_key, first_in);
        first_in = false;
        if (q_key == "cut_set_probability") append_packed_numbers(out, a.quantitative->cut_set_probability);
        else out += dump(q_value);
      }
      out.push_back('}');
    } else out += dump(value);
  }
  out.push_back('}');
  return out;
}

}  // namespace kolve::commands
