/*
 * Runs the Python test servers as a child process and drives them over HTTP. The constructor forks
 * the child, reads one line of JSON from its output and takes the ports and the CA file from it;
 * later calls use those ports to script replies and read back logs. The destructor ends the child
 * and removes its folder.
 */
#include "test_server.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "kolve/http/client.hpp"

namespace kolve::testing {

// The static is built on the first call, and later calls share the same child process.
TestServers& TestServers::shared() {
  static TestServers servers;
  return servers;
}

TestServers::TestServers() {
  char tmpl[] = "/tmp/kolve-test-servers-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child drops its copy of the write end; otherwise its own input could never reach end of
    // file.
    close(in[1]);
    close(out[0]);
    std::string script = std::string(KOLVE_TEST_SERVERS_DIR) + "/ai_server.py";
    execlp("python3", "python3", script.c_str(), "--dir", folder_.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails; _exit skips the exit handlers and static destructors inherited
    // from the test process.
    _exit(127);
  }
  close(in[0]);
  // With this copy closed, the read loop below sees end of file if the child dies before printing
  // its line.
  close(out[1]);
  stdin_fd_ = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_discarded() || !info.is_object()) throw std::runtime_error("test servers did not start: " + line);
  http_port = info["http"];
  https_port = info["https"];
  connect_proxy_port = info["connect_proxy"];
  socks5_port = info["socks5"];
  ca_file = info["ca"];
}

TestServers::~TestServers() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waits for the child to end before its folder is deleted.
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string TestServers::http_url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port) + path;
}
std::string TestServers::https_url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(https_port) + path;
}

nlohmann::json TestServers::control(const std::string& method, const std::string& path, const std::string& body) const {
  http::ClientConfig config;
  // Keeps proxy variables of the machine from diverting requests meant for loopback.
  config.env = empty_environment();
  config.total_timeout = std::chrono::seconds(10);
  auto built = http::Client::build(config);
  http::Request request;
  request.method = method;
  request.url = http_url(path);
  if (method == "POST") {
    request.body = body;
    request.headers.push_back({"Content-Type", "application/json"});
  }
  auto response = built.client->fetch(request);
  if (!response.ok) throw std::runtime_error("control request failed: " + http::chain_text(response.failure));
  return nlohmann::json::parse(response.body);
}

void TestServers::script(const nlohmann::json& replies) const {
  control("POST", "/__script", nlohmann::json{{"replies", replies}}.dump());
}
void TestServers::reset() const { control("POST", "/__reset", "{}"); }
nlohmann::json TestServers::requests() const { return control("GET", "/__requests", ""); }
nlohmann::json TestServers::proxy_log() const { return control("GET", "/__proxylog", ""); }

http::EnvLookup empty_environment() {
  return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

// dump() escapes line breaks inside strings, so a chunk always fits one data line.
std::string sse(const nlohmann::json& chunk) { return "data: " + chunk.dump() + "\n\n"; }

}  // namespace kolve::testing

namespace kolve::testing {

std::string base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  // Copies the text, because GLib's buffer must be released with g_free.
  std::string out(encoded);
  g_free(encoded);
  return out;
}

}  // namespace kolve::testing
