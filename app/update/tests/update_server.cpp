/*
 * Runs a Python server as a child process and drives it over plain HTTP, alongside small helpers
 * for the update tests. The constructor forks the server and waits for one line of JSON on its
 * standard output, which gives the ports and the CA file. After that, routes, resets and the
 * request list all pass through one control function. Scratch folders are recorded in a static
 * list and deleted when the process exits.
 */
#include "update_server.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "kolve/http/client.hpp"

namespace kolve::update::testing {
namespace {

std::vector<std::string>& scratch_folders() {
  static std::vector<std::string> folders;
  return folders;
}

struct ScratchCleanup {
  ~ScratchCleanup() {
    std::error_code ec;
    for (const auto& f : scratch_folders()) std::filesystem::remove_all(f, ec);
  }
};

}  // namespace

UpdateServer& UpdateServer::shared() {
  static UpdateServer server;
  return server;
}

// Two pipes join the processes: "out" carries the server's start line to the parent, and "in" is
// the server's standard input, whose write end the parent keeps open.
UpdateServer::UpdateServer() {
  char tmpl[] = "/tmp/kolve-update-server-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child drops the parent's ends. If it kept the write end of its own input, it could never
    // see end of file there.
    close(in[1]);
    close(out[0]);
    std::string script = std::string(KOLVE_UPDATE_TEST_DIR) + "/update_server.py";
    execlp("python3", "python3", script.c_str(), "--dir", folder_.c_str(), "--servers", KOLVE_TEST_SERVERS_DIR,
           static_cast<char*>(nullptr));
    // Reached only if python3 could not be started. _exit avoids running the parent's exit
    // handlers and static destructors in the forked copy.
    _exit(127);
  }
  // The parent must close its copy of the output's write end, or the read below would wait forever
  // if the child died without printing a line.
  close(in[0]);
  close(out[1]);
  stdin_fd_ = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // Parsing without exceptions turns an empty or broken line into a discarded value, so a failed
  // start ends in the error below, with the text received.
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_discarded() || !info.is_object()) throw std::runtime_error("update server did not start: " + line);
  http_port = info["http"];
  https_port = info["https"];
  ca_file = info["ca"];
}

// Closes the server's input, asks it to stop and waits for it, and only then deletes its folder,
// so the server is no longer using the files.
UpdateServer::~UpdateServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string UpdateServer::https_base() const { return "https://127.0.0.1:" + std::to_string(https_port); }
std::string UpdateServer::https_url(const std::string& path) const { return https_base() + path; }
std::string UpdateServer::http_url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(http_port) + path;
}

nlohmann::json UpdateServer::control(const std::string& method, const std::string& path,
                                     const nlohmann::json& body) const {
  http::ClientConfig config;
  // Control requests must reach the local server directly, even when the caller's environment
  // names a proxy.
  config.env = no_proxy_environment();
  config.total_timeout = std::chrono::seconds(10);
  auto built = http::Client::build(config);
  http::Request request;
  request.method = method;
  request.url = http_url(path);
  if (method == "POST") {
    request.body = body.dump();
    request.headers.push_back({"Content-Type", "application/json"});
  }
  auto response = built.client->fetch(request);
  if (!response.ok) throw std::runtime_error("control request failed: " + http::chain_text(response.failure));
  return nlohmann::json::parse(response.body);
}

// The nested braces build an object of the form {"routes": {path: reply}}, with one route per
// call.
void UpdateServer::route(const std::string& path, const nlohmann::json& reply) const {
  control("POST", "/__routes", {{"routes", {{path, reply}}}});
}
void UpdateServer::reset() const { control("POST", "/__reset", nlohmann::json::object()); }
nlohmann::json UpdateServer::requests() const { return control("GET", "/__requests", nullptr); }

// With three hops and the prefix "/r", from leads to "/r1", that to "/r2", and that to the target.
// With zero hops no route is set.
void redirect_chain(const UpdateServer& server, const std::string& from, int hops, const std::string& prefix,
                    const std::string& target) {
  std::string at = from;
  for (int i = 1; i <= hops; ++i) {
    std::string next = i == hops ? target : prefix + std::to_string(i);
    server.route(at, {{"status", 302}, {"headers", {{"Location", next}}}});
    at = next;
  }
}

std::string base64(const std::string& bytes) {
  // Pointer and size are passed, so zero bytes inside the data are encoded too. GLib allocates the
  // result, which has to be released with g_free after copying.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

http::EnvLookup no_proxy_environment() {
  return [](const char*) -> std::optional<std::string> { return std::nullopt; };
}

std::string scratch_folder() {
  auto& folders = scratch_folders();
  static ScratchCleanup cleanup;  // destroyed before the list it empties
  char tmpl[] = "/tmp/kolve-update-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  folders.push_back(tmpl);
  return tmpl;
}

// Directory iteration has no fixed order, so the names are sorted to let tests compare whole
// lists. A missing folder throws.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kolve::update::testing
