#include "kolve/update/settings.hpp"

#ifndef KOLVE_UPDATE_SERVER
#error "KOLVE_UPDATE_SERVER must be defined by the build"
#endif
#ifndef KOLVE_PROGRAM_VERSION
#error "KOLVE_PROGRAM_VERSION must be defined by the build"
#endif

namespace kolve::update {

std::string_view program_version() { return KOLVE_PROGRAM_VERSION; }

std::string_view update_server_base() { return KOLVE_UPDATE_SERVER; }

std::string_view platform_key() {
#ifdef _WIN32
  return "windows";
#else
  return "linux";
#endif
}

namespace {
std::optional<TestEndpoint>& endpoint_slot() {
  static std::optional<TestEndpoint> slot;
  return slot;
}
}  // namespace

void use_test_endpoint(TestEndpoint endpoint) { endpoint_slot() = std::move(endpoint); }

const std::optional<TestEndpoint>& test_endpoint() { return endpoint_slot(); }

std::string manifest_url(std::string_view server_base) {
  while (!server_base.empty() && server_base.back() == '/') server_base.remove_suffix(1);
  return std::string(server_base) + "/binary/latest.json";
}

}  // namespace kolve::update
