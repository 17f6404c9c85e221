/*
 * Turns Galileo text into a Tree by removing comments, cutting the rest at each ';' and sorting
 * every non-empty piece by its leading tokens: toplevel, then gate, and otherwise basic event.
 * Failures travel as the string alternative of a variant, and the first one ends the read. Names
 * are stored as read, without looking up whether a gate or event carries them. Dormancies imposed
 * by a spare gate wait in a map until the last statement, because an event may be declared before
 * or after the gate that uses it.
 */
#include "galileo_reader.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace kolve::testing {

namespace {

// Splits one statement into tokens; a quoted name is one token without quotes.
std::variant<std::vector<std::string>, std::string> tokens_of(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '"') {
      const std::size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) return std::string("unterminated quoted name");
      out.emplace_back(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // An unquoted token also ends at a quote, so a"b" gives the two tokens a and b.
      std::size_t end = i;
      while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '"') ++end;
      out.emplace_back(s.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

std::string strip_comments(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The loop's own ++i steps over the newline that ended the comment; this one replaces it, so
      // the words on either side stay apart.
      out.push_back('\n');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The whole string must be consumed, so 1.5x is refused. The empty check is needed because strtod
// stops at the start of an empty string, which would pass the end test as 0.
std::optional<double> number_of(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

// Nine digits give at most 999999999, so stoul cannot throw out of range and the cast to 32 bits
// loses nothing.
std::optional<std::uint32_t> count_of(const std::string& s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(s));
}

enum class SpareKind { Warm, Cold, Hot };

// The gate type of a keyword, or nothing when the statement is no gate.
std::optional<GateType> gate_type_of(const std::string& word, SpareKind& spare) {
  spare = SpareKind::Warm;
  if (word == "and") return GateType::of(GateKind::And);
  if (word == "or") return GateType::of(GateKind::Or);
  if (word == "pand") return GateType::of(GateKind::Pand);
  if (word == "seq") return GateType::of(GateKind::Seq);
  if (word == "fdep") return GateType::of(GateKind::Fdep);
  if (word == "wsp" || word == "spare") return GateType::of(GateKind::Spare);
  if (word == "csp") {
    spare = SpareKind::Cold;
    return GateType::of(GateKind::Spare);
  }
  if (word == "hsp") {
    spare = SpareKind::Hot;
    return GateType::of(GateKind::Spare);
  }
  if (word.rfind("vot", 0) == 0) {
    if (auto k = count_of(word.substr(3))) return GateType::of(GateKind::Vote, *k);
    return std::nullopt;
  }
  // For 2of3 both sides must be counts, but only the 2 is kept, as the vote's k.
  if (const std::size_t of = word.find("of"); of != std::string::npos) {
    auto k = count_of(word.substr(0, of));
    auto n = count_of(word.substr(of + 2));
    if (k && n) return GateType::of(GateKind::Vote, *k);
  }
  return std::nullopt;
}

}  // namespace

std::variant<Tree, std::string> read_galileo(std::string_view text) {
  Tree tree;
  bool have_top = false;
  std::map<std::string, SpareKind> standby_override;
  std::stringstream all(strip_comments(text));
  std::string statement;
  std::size_t number = 0;
  // getline also returns text after the last ';', so a final statement without one is still read.
  // Empty statements count towards the number in messages.
  while (std::getline(all, statement, ';')) {
    ++number;
    auto split = tokens_of(statement);
    if (auto* error = std::get_if<std::string>(&split))
      return std::string("statement ") + std::to_string(number) + ": " + *error;
    const auto& tokens = std::get<std::vector<std::string>>(split);
    if (tokens.empty()) continue;
    std::string where("statement ");
    where += std::to_string(number) + " (" + tokens[0] + "): ";
    if (tokens[0] == "toplevel") {
      if (tokens.size() != 2) return where + "toplevel takes one name";
      tree.top = tokens[1];
      have_top = true;
      continue;
    }
    if (tokens.size() < 2) return where + "a name alone is no statement";
    SpareKind spare;
    if (auto type = gate_type_of(tokens[1], spare)) {
      Gate g{tokens[0], *type, {tokens.begin() + 2, tokens.end()}};
      if (type->kind == GateKind::Spare && spare != SpareKind::Warm)
        for (std::size_t i = 1; i < g.inputs.size(); ++i) standby_override[g.inputs[i]] = spare;
      tree.gates.push_back(std::move(g));
      continue;
    }
    BasicEvent e{tokens[0], std::nullopt, std::nullopt, 1.0};
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const std::string& attr = tokens[i];
      const std::size_t eq = attr.find('=');
      // A misspelled gate keyword ends up here too, since whatever is no gate type is tried as an
      // attribute.
      if (eq == std::string::npos) return where + "unknown gate type or attribute '" + attr + "'";
      const std::string key = attr.substr(0, eq);
      const auto value = number_of(attr.substr(eq + 1));
      if (!value) return where + "bad number in '" + attr + "'";
      if (key == "lambda") e.rate = *value;
      else if (key == "prob") e.prob = *value;
      else if (key == "dorm") e.dormancy = *value;
      else return where + "unknown attribute '" + key + "'";
    }
    tree.events.push_back(std::move(e));
  }
  if (!have_top) return std::string("no toplevel statement");
  for (BasicEvent& e : tree.events) {
    auto it = standby_override.find(e.id);
    // This wins over a dorm= given on the event itself: under csp, dorm=0.5 becomes 0. Standbys
    // that are gates match no event and are left alone.
    if (it != standby_override.end()) e.dormancy = it->second == SpareKind::Cold ? 0.0 : 1.0;
  }
  return tree;
}

std::variant<Tree, std::string> read_galileo_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::stringstream text;
  text << in.rdbuf();
  // An empty file gives empty text and so the missing toplevel error.
  auto result = read_galileo(text.str());
  if (auto* error = std::get_if<std::string>(&result)) return path + ": " + *error;
  return result;
}

}  // namespace kolve::testing
