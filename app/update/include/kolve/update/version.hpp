#pragma once
// Semantic versions as the update check reads and ranks them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolve::update {

struct SemanticVersion {
  std::string major, minor, patch;  // digits, no leading zeros
  std::vector<std::string> pre;     // pre-release identifiers
  std::vector<std::string> build;   // build metadata identifiers
};

// Strict MAJOR.MINOR.PATCH[-pre][+build]; none for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as a ranks below, equal to or above b:
// numbers, then pre-release precedence, then build metadata as a last
// tie-break (all-digit identifiers numerically, more leading zeros higher,
// below any other identifier; others bytewise; a prefix lower; none lowest).
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

// Trims Unicode white space, drops every leading lowercase "v" and parses.
std::optional<SemanticVersion> read_offered_version(std::string_view text);

// True when `latest` ranks above `current`; false when either does not parse.
bool is_newer(std::string_view latest, std::string_view current);

}  // namespace kolve::update
