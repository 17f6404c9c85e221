#pragma once
// A blocking HTTP client over libcurl. One client holds the settings shared by
// its requests (time limits, redirect limit, proxy, root certificates); each
// request runs on the calling thread and hands the response head and then the
// body, chunk by chunk, to the caller's handler as they arrive.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kolve/http/failure.hpp"
#include "kolve/http/proxy.hpp"

namespace kolve::http {

struct Header {
  std::string name;
  std::string value;
};

struct ClientConfig {
  // Establishing the connection (through the proxy when there is one).
  std::chrono::milliseconds connect_timeout{15000};
  // Each request on its own, from sending it to the end of its body; zero
  // means no limit.
  std::chrono::milliseconds total_timeout{0};
  // Redirects followed per request; zero follows none.
  long max_redirects = 10;
  // Only https:// for the request itself and for every redirect it follows
  // (a redirect to http:// fails the request as a sending failure).
  bool https_only = false;
  // Ends a transfer that has received nothing for this long (whole seconds,
  // at least one); zero means no limit. The failure is a sending failure
  // before the response head and a reading failure after it.
  std::chrono::milliseconds idle_timeout{0};
  // A proxy for every request of the client (http://, https://, socks5://);
  // when none, the environment's proxy variables decide per request.
  std::optional<std::string> proxy;
  // Root certificates (PEM bundle); none means the system's bundle.
  std::optional<std::string> ca_file;
  // Where environment proxies are looked up; empty means the process
  // environment.
  EnvLookup env;
  std::string user_agent = "Kolve/1.9.0";
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
};

struct ResponseHead {
  int status = 0;
  std::vector<Header> headers;  // of the final response, in arrival order
  std::string url;              // after redirects

  // First header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
};

// Callbacks of one request. Returning false from any ends the transfer
// early and closes its connection; the outcome is then Stopped.
struct ResponseHandler {
  std::function<bool(const ResponseHead&)> on_head;
  std::function<bool(std::string_view chunk)> on_data;
  // Asked while the transfer runs, also while nothing arrives (at least
  // once a second), so a caller can end a transfer to a silent server.
  std::function<bool()> keep_going;
};

struct Outcome {
  enum class Kind { Completed, Stopped, Failed };
  Kind kind = Kind::Failed;
  std::optional<ResponseHead> head;  // present once the response head arrived
  Failure failure;                   // for Failed: sending failed when head is none, else reading

  bool completed() const { return kind == Kind::Completed; }
  bool failed() const { return kind == Kind::Failed; }
  bool failed_sending() const { return kind == Kind::Failed && !head; }
};

struct FullResponse {
  bool ok = false;  // false: the request could not be sent or the body not read
  ResponseHead head;
  std::string body;
  Failure failure;
};

class Client {
 public:
  struct Built;
  // Checks the configuration (the proxy URL above all).
  static Built build(ClientConfig config);

  Outcome send(const Request& request, const ResponseHandler& handler) const;
  // Sends and reads the whole body.
  FullResponse fetch(const Request& request) const;

  const ClientConfig& config() const { return config_; }
  // The proxy a request to the URL goes through, or none.
  std::optional<std::string> proxy_for(std::string_view url) const;

 private:
  explicit Client(ClientConfig config) : config_(std::move(config)) {}
  ClientConfig config_;
};

struct Client::Built {
  std::optional<Client> client;
  Failure failure;
};

}  // namespace kolve::http
