/*
 * Translates menu item ids into the payloads of the "menu-action" event. emit_menu_action() sends
 * nothing for an id the table lacks, and swallows an exception from emit so that none reaches its
 * caller.
 */
#include <array>
#include <utility>

#include "lib.hpp"

namespace kolve::host {

// Ids match whole and case-sensitively; "help-usage" yields "help:usage". The returned views point
// at literals, so they stay valid.
std::optional<std::string_view> menu_action_payload(std::string_view item_id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> table = {{
      {"new", "new"},
      {"open", "open"},
      {"save", "save"},
      {"export", "export"},
      {"about", "about"},
      {"website", "website"},
      {"check-update", "check-update"},
      {"help-usage", "help:usage"},
      {"help-terms", "help:terms"},
      {"help-privacy", "help:privacy"},
  }};
  for (const auto& [id, payload] : table)
    if (id == item_id) return payload;
  return std::nullopt;
}

void emit_menu_action(platform::App& app, std::string_view item_id) {
  if (auto payload = menu_action_payload(item_id)) {
    try {
      app.emit("menu-action", json(std::string(*payload)));
    } catch (...) {
    }
  }
}

}  // namespace kolve::host
