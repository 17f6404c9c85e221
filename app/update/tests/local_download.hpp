#pragma once
// Settings of a download from the shared loopback server into a folder.
#include <chrono>
#include <string>

#include "kolve/update/download.hpp"
#include "update_server.hpp"

namespace kolve::update::testing {

// Into `folder`, trusting the server's CA, without proxies, with a short
// low-speed limit (1 KiB in a second).
inline DownloadSettings local_download_settings(const std::string& folder) {
  DownloadSettings s;
  s.folder = folder;
  s.ca_file = UpdateServer::shared().ca_file;
  s.env = no_proxy_environment();
  s.low_speed_time = std::chrono::milliseconds(1000);
  return s;
}

}  // namespace kolve::update::testing
