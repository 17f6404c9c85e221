#pragma once
// Fixed settings of the update client, chosen when the program is built.
#include <string>
#include <string_view>

namespace kolve::update {

// The running program's version.
std::string_view program_version();

// The update server's base address (https://host[:port], no trailing "/").
std::string_view update_server_base();

// The key under which the manifest lists this platform's downloads.
std::string_view platform_key();

// Address of the manifest on a server: base + "/binary/latest.json".
std::string manifest_url(std::string_view server_base);

}  // namespace kolve::update
