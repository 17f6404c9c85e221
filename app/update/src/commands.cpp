#include "kolve/update/commands.hpp"

#include <exception>

#include "kolve/update/check.hpp"
#include "kolve/update/download.hpp"
#include "kolve/update/installer.hpp"

namespace kolve::update {
namespace {

template <class Body>
CommandAnswer guarded(std::string_view command, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return CommandAnswer::reject(std::string(command) + " failed: " + e.what());
  } catch (...) {
    return CommandAnswer::reject(std::string(command) + " failed");
  }
}

}  // namespace

CommandAnswer check_update_command() {
  return guarded("check_update", [] { return check_update(); });
}

CommandAnswer download_update_command(const std::string& url, const EmitEvent& emit) {
  return guarded("download_update", [&] {
    return download_update(url, [&](uint64_t downloaded, std::optional<uint64_t> total) {
      if (emit) emit(kDownloadProgressEvent, nlohmann::json(progress_payload(downloaded, total)));
    });
  });
}

CommandAnswer open_installer_command(const std::string& path) {
  return guarded("open_installer", [&] { return open_installer(path); });
}

nlohmann::json answer_value(const CommandAnswer& answer) {
  return answer.value ? nlohmann::json(*answer.value) : nlohmann::json(nullptr);
}

nlohmann::json rejection_value(const CommandAnswer& answer) {
  if (answer.code.empty()) return nlohmann::json(answer.error);
  nlohmann::json coded = {{"code", answer.code}, {"message", answer.error}};
  if (!answer.details.is_null()) coded["details"] = nlohmann::json(answer.details);
  return coded;
}

}  // namespace kolve::update
