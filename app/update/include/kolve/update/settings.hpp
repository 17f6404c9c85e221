#pragma once
// Fixed settings of the update client, chosen when the program is built.
#include <optional>
#include <string>
#include <string_view>

namespace kolve::update {

// The running program's version.
std::string_view program_version();

// The update server's base address (https://host[:port], no trailing "/").
std::string_view update_server_base();

// The key under which the manifest lists this platform's downloads.
std::string_view platform_key();

// The update server of the end-to-end test program: a loopback HTTPS server
// whose certificate comes from a test CA. Only that program sets it, once,
// before anything runs; the program users run never does.
struct TestEndpoint {
  std::string server_base;
  std::optional<std::string> ca_file;
};
void use_test_endpoint(TestEndpoint endpoint);
const std::optional<TestEndpoint>& test_endpoint();

// Address of the manifest on a server: base + "/binary/latest.json".
std::string manifest_url(std::string_view server_base);

}  // namespace kolve::update
