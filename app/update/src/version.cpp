#include "kolve/update/version.hpp"

#include <algorithm>

#include "kolve/update/text.hpp"

namespace kolve::update {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool plain_number(std::string_view s) { return all_digits(s) && (s.size() == 1 || s[0] != '0'); }

// A version number must fit an unsigned 64-bit integer.
bool fits_u64(std::string_view digits) {
  constexpr std::string_view kMax = "18446744073709551615";
  return digits.size() < kMax.size() || (digits.size() == kMax.size() && digits <= kMax);
}

std::optional<std::vector<std::string>> split_identifiers(std::string_view text, bool numbers_without_leading_zero) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!identifier_chars(part)) return std::nullopt;
    if (numbers_without_leading_zero && all_digits(part) && !plain_number(part)) return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Digit strings without leading zeros, by value.
int compare_numbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

std::string_view strip_zeros(std::string_view s) {
  while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
  return s;
}

int compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]), bn = all_digits(b[i]);
    int c = an && bn ? compare_numbers(a[i], b[i]) : an ? -1 : bn ? 1 : sign(a[i].compare(b[i]));
    if (c != 0) return c;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = all_digits(a[i]), bn = all_digits(b[i]);
    int c = 0;
    if (an && bn) {
      c = compare_numbers(strip_zeros(a[i]), strip_zeros(b[i]));
      if (c == 0 && a[i].size() != b[i].size()) c = a[i].size() > b[i].size() ? 1 : -1;
    } else {
      c = an ? -1 : bn ? 1 : sign(a[i].compare(b[i]));
    }
    if (c != 0) return c;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  size_t plus = text.find('+');
  std::string_view head = text.substr(0, plus);
  if (plus != std::string_view::npos) {
    auto build = split_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
  }
  size_t dash = head.find('-');
  std::string_view core = head.substr(0, dash);
  if (dash != std::string_view::npos) {
    auto pre = split_identifiers(head.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
  }
  size_t d1 = core.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  size_t d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos) return std::nullopt;
  std::string_view parts[3] = {core.substr(0, d1), core.substr(d1 + 1, d2 - d1 - 1), core.substr(d2 + 1)};
  for (auto part : parts)
    if (!plain_number(part) || !fits_u64(part)) return std::nullopt;
  v.major = parts[0];
  v.minor = parts[1];
  v.patch = parts[2];
  return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  if (int c = compare_pre(a.pre, b.pre)) return c;
  return compare_build(a.build, b.build);
}

std::optional<SemanticVersion> read_offered_version(std::string_view text) {
  text = trim_unicode_space(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return parse_semantic_version(text);
}

bool is_newer(std::string_view latest, std::string_view current) {
  auto l = read_offered_version(latest);
  auto c = read_offered_version(current);
  return l && c && compare_versions(*l, *c) > 0;
}

}  // namespace kolve::update
