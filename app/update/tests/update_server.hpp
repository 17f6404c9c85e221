#pragma once
// Starts update_server.py once per test process (stopped at exit) and sets
// its routes.
#include <nlohmann/json.hpp>

#include <string>

#include "kolve/http/proxy.hpp"

namespace kolve::update::testing {

class UpdateServer {
 public:
  static UpdateServer& shared();

  int http_port = 0;
  int https_port = 0;
  std::string ca_file;

  std::string https_base() const;
  std::string https_url(const std::string& path) const;
  std::string http_url(const std::string& path) const;

  // Adds routes: {path: reply} (see update_server.py).
  void route(const std::string& path, const nlohmann::json& reply) const;
  void reset() const;
  nlohmann::json requests() const;

  ~UpdateServer();

 private:
  UpdateServer();
  nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body) const;
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string folder_;
};

// Routes `from` through `hops` redirects to `target`: from -> prefix1 ->
// prefix2 -> ... -> target.
void redirect_chain(const UpdateServer& server, const std::string& from, int hops, const std::string& prefix,
                    const std::string& target);

// Standard base64 of the bytes.
std::string base64(const std::string& bytes);

// An environment without proxy variables.
http::EnvLookup no_proxy_environment();

// A fresh empty folder under the temporary folder, removed at exit.
std::string scratch_folder();

// The names of the entries of a folder, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

}  // namespace kolve::update::testing
