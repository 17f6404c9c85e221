#include "commands/packed_analysis.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kolve::commands {

namespace {

using ordered = nlohmann::ordered_json;

std::string dump(const ordered& j) { return j.dump(-1, ' ', false, ordered::error_handler_t::replace); }

ordered packed_sets(const CutSetList& sets) {
  ordered ids = ordered::array();
  for (const std::string& id : sets.table()) ids.push_back(id);
  std::string text;
  text.reserve(sets.total_events() * 4 + sets.size());
  char digits[16];
  for (std::size_t k = 0; k < sets.size(); ++k) {
    if (k > 0) text.push_back(' ');
    bool first = true;
    sets.for_each_event(k, [&](std::uint32_t position) {
      if (!first) text.push_back(',');
      first = false;
      const auto end = std::to_chars(digits, digits + sizeof digits, position).ptr;
      text.append(digits, end);
    });
  }
  ordered out = ordered::object();
  out["kind"] = "packed_sets";
  out["count"] = sets.size();
  out["ids"] = std::move(ids);
  out["sets"] = std::move(text);
  return out;
}

ordered packed_numbers(const std::vector<double>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(double));
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
    for (std::size_t b = 0; b < 8; ++b) bytes[i * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  ordered out = ordered::object();
  out["kind"] = "packed_numbers";
  out["count"] = values.size();
  out["float64le"] = base64_encode(bytes.data(), bytes.size());
  return out;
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
  // Everything but the long lists as the engine writes it, then those in their packed forms.
  // (a copy, so that a member the analysis gains later is written too)
  kolve::TreeAnalysis rest = a;
  rest.min_cut_sets = {};
  rest.min_path_sets = {};
  if (rest.quantitative) rest.quantitative->cut_set_probability = {};
  ordered out = ordered::parse(kolve::write_tree_analysis(rest));
  out["min_cut_sets"] = packed_sets(a.min_cut_sets);
  out["min_path_sets"] = packed_sets(a.min_path_sets);
  if (a.quantitative) out["quantitative"]["cut_set_probability"] = packed_numbers(a.quantitative->cut_set_probability);
  return dump(out);
}

}  // namespace kolve::commands
