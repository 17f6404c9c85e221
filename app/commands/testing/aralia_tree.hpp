#pragma once
// Test and benchmark helper: reads a static tree of the Open-PSA MEF subset
// used by the shared reference fixtures (and, or, atleast; basic events with a
// float probability) into the engine's Tree JSON object form.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kolve::commands::testing {

// The top is the gate that no other gate names; events keep the order of
// their definitions (events only referenced follow, with the probability of
// their definition or none). None when the file cannot be read or parsed.
std::optional<nlohmann::json> read_aralia_tree(const std::string& path);

// <repo>/../shared/fixtures/aralia/NAME.xml
std::string aralia_fixture(const std::string& fixtures_dir, const std::string& name);

}  // namespace kolve::commands::testing
