/*
 * Opens web and mail links with the desktop's handler, after trimming white space and checking the
 * scheme.
 */
#include <gio/gio.h>

#include "commands/file_commands.hpp"
#include "text/unicode_space.hpp"

namespace kolve::commands {

bool launch_with_default_handler(const std::string& link) {
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(link.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

CommandResult open_url(const std::string& url, const LinkLauncher& launch) {
  const std::string link(text::trim_white_space(url));
  const bool accepted = link.starts_with("http://") || link.starts_with("https://") || link.starts_with("mailto:");
  if (!accepted) return err_text(kUnsupportedLinkMessage);
  try {
    // An empty launcher is skipped, as calling it would throw.
    if (launch) launch(link);  // a failure to start the handler is not reported
  } catch (...) {
  }
  return json(nullptr);
}

}  // namespace kolve::commands
