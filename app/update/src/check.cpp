/*
 * Collects a manifest body in memory under a size cap, parses it, selects an offer and turns that
 * into the JSON answer. Each stage runs only if the one before succeeded, and a failure returns a
 * refusal at once. The checksum table changes only at the end, so a failed check leaves earlier
 * entries as they were.
 */
#include "kolve/update/check.hpp"

#include "kolve/http/client.hpp"
#include "kolve/update/checksums.hpp"
#include "kolve/update/manifest.hpp"
#include "kolve/update/select.hpp"
#include "kolve/update/settings.hpp"

namespace kolve::update {

CheckSettings product_check_settings() {
  CheckSettings s;
  s.server_base = std::string(update_server_base());
  s.current_version = std::string(program_version());
  s.platform_key = std::string(platform_key());
  if (const auto& test = test_endpoint()) {
    s.server_base = test->server_base;
    s.ca_file = test->ca_file;
  }
  return s;
}

CommandResult check_update(const CheckSettings& settings) {
  http::ClientConfig config;
  config.connect_timeout = settings.connect_timeout;
  config.total_timeout = settings.total_timeout;
  config.max_redirects = 10;
  config.https_only = true;
  config.ca_file = settings.ca_file;
  config.env = settings.env;
  config.user_agent.clear();  // no header of the program's own
  auto built = http::Client::build(config);
  if (!built.client) return refused(http::chain_text(built.failure));

  http::Request request;
  request.url = manifest_url(settings.server_base);
  std::string body;
  bool too_large = false;
  http::ResponseHandler handler;
  handler.on_data = [&](std::string_view chunk) {
    // The body stays within the limit, so the subtraction cannot wrap. With 4194300 bytes held, 4
    // more fit and a chunk of 5 is refused whole; the assignment sets the flag and its negation
    // returns false to stop.
    if (chunk.size() > kManifestLimit - body.size()) return !(too_large = true);
    body.append(chunk);
    return true;
  };
  http::Outcome outcome = built.client->send(request, handler);
  // Tested before the outcome, so an oversized body gets its own text.
  if (too_large) return refused(std::string(kManifestTooLargeText));
  if (!outcome.completed()) {
    std::string reason = http::chain_text(outcome.failure);
    if (reason.empty()) reason = "the transfer was stopped";
    return refused((outcome.head ? "清单解析失败：" : "联网失败：") + reason);
  }
  // The status is not examined: whatever body arrived must be a manifest.
  ManifestRead read = read_manifest(body);
  if (!read.manifest) return refused("清单解析失败：" + read.error);

  Selection selection = select_update(settings.current_version, *read.manifest, settings.platform_key);
  if (selection.result.url) {
    if (selection.sha256) remember_checksum(*selection.result.url, *selection.sha256);
    else forget_checksum(*selection.result.url);
  }
  return CommandResult(to_json(selection.result));
}

CommandResult check_update() { return check_update(product_check_settings()); }

}  // namespace kolve::update
