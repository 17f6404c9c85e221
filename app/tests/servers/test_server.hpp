#pragma once
// Starts the loopback test servers (ai_server.py) once per test process and
// talks to their control endpoints.
#include <nlohmann/json.hpp>
#include <string>

#include "kolve/http/proxy.hpp"

namespace kolve::testing {

class TestServers {
 public:
  // Started on first use; stopped when the process ends.
  static TestServers& shared();

  int http_port = 0;
  int https_port = 0;
  int connect_proxy_port = 0;
  int socks5_port = 0;
  std::string ca_file;

  std::string http_url(const std::string& path = "") const;
  std::string https_url(const std::string& path = "") const;

  // Appends replies to the queue (see ai_server.py for their form).
  void script(const nlohmann::json& replies) const;
  void reset() const;
  nlohmann::json requests() const;
  nlohmann::json proxy_log() const;

  ~TestServers();

 private:
  TestServers();
  nlohmann::json control(const std::string& method, const std::string& path, const std::string& body) const;
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string folder_;
};

// An environment without any proxy variable.
http::EnvLookup empty_environment();

// Standard base64 of the bytes (chunks that split a UTF-8 character travel
// to the server as "b64").
std::string base64(const std::string& bytes);

// One SSE data line: "data: {json}\n\n".
std::string sse(const nlohmann::json& chunk);

}  // namespace kolve::testing
