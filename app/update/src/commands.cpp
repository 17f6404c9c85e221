/*
 * Wraps the update functions so that an exception becomes a coded internal error carrying the
 * command's name, while ordinary refusals pass through unchanged.
 */
#include "kolve/update/commands.hpp"

#include <exception>

#include "kolve/update/check.hpp"
#include "kolve/update/download.hpp"
#include "kolve/update/installer.hpp"

namespace kolve::update {
namespace {

// Runs the body before returning, so lambdas may capture the caller's arguments by reference.
template <class Body>
CommandResult guarded(std::string_view command, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return err(Error::coded(codes::kInternal, std::string(command) + " failed: " + e.what()));
  } catch (...) {
    return err(Error::coded(codes::kInternal, std::string(command) + " failed"));
  }
}

}  // namespace

CommandResult check_update_command() {
  return guarded("check_update", [] { return check_update(); });
}

CommandResult download_update_command(const std::string& url, const EmitEvent& emit) {
  return guarded("download_update", [&] {
    return download_update(url, [&](uint64_t downloaded, std::optional<uint64_t> total) {
      // An empty emit drops the reports; one that throws is caught by the download's report
      // helper, and the transfer goes on.
      if (emit) emit(kDownloadProgressEvent, nlohmann::json(progress_payload(downloaded, total)));
    });
  });
}

CommandResult open_installer_command(const std::string& path) {
  return guarded("open_installer", [&] { return open_installer(path); });
}

}  // namespace kolve::update
