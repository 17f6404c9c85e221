/*
 * Runs each request as one libcurl transfer and turns libcurl's callbacks into calls of the
 * caller's handler. Header lines gather in a Transfer until a blank line ends the head; interim
 * heads and those of followed redirects are dropped, and the final one is handed over. A callback
 * that returns false or throws sets the stopped flag, which send checks before libcurl's result
 * code. Clients come from Client::build, which initialises libcurl and settles the proxy and
 * environment lookup that send relies on.
 */
#include "kolve/http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace kolve::http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The casts matter because std::tolower is undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns a view into the given text, without a copy. A line of only "\r\n" becomes empty, which
// is how on_header recognises the end of a head.
std::string_view trim_crlf_space(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one transfer, shared with the curl callbacks.
struct Transfer {
  CURL* curl = nullptr;
  const ResponseHandler* handler = nullptr;
  bool follow = false;
  // Headers of the response now arriving; emptied at each status line and at each end of a head.
  std::vector<Header> pending_headers;
  // Stays none until a final head has arrived. send relies on this to tell a sending failure from
  // a reading failure.
  std::optional<ResponseHead> head;
  bool stopped = false;

  // Called at the blank line that ends a response head; returns false to stop.
  bool end_of_head() {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    std::vector<Header> headers = std::move(pending_headers);
    pending_headers.clear();
    if (code < 200) return true;  // interim response
    bool has_location =
        std::any_of(headers.begin(), headers.end(), [](const Header& h) { return iequals(h.name, "location"); });
    // With max_redirects at 10, a 302 with a Location is dropped here; with 0, the same response
    // is final and goes to on_head. When the redirect limit is exceeded no head has been kept, so
    // the outcome counts as a sending failure.
    if (follow && is_redirect(static_cast<int>(code)) && has_location) return true;  // curl follows it
    ResponseHead h;
    h.status = static_cast<int>(code);
    h.headers = std::move(headers);
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) h.url = effective;
    // Stored before the handler is asked, so a stop from on_head still leaves the head in the
    // outcome.
    head = std::move(h);
    if (handler->on_head && !handler->on_head(*head)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// Returning a count other than the length given makes libcurl abort the transfer, so 0 means stop.
// Exceptions are caught here, as in the other callbacks, because they must not unwind through
// libcurl's C frames.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  try {
    std::string_view trimmed = trim_crlf_space(line);
    if (trimmed.empty()) return t->end_of_head() ? length : 0;
    if (trimmed.rfind("HTTP/", 0) == 0) {
      t->pending_headers.clear();  // status line of a new response
      return length;
    }
    auto colon = trimmed.find(':');
    if (colon != std::string_view::npos) {
      t->pending_headers.push_back({std::string(trim_crlf_space(trimmed.substr(0, colon))),
                                    std::string(trim_crlf_space(trimmed.substr(colon + 1)))});
    }
    return length;
  } catch (...) {
    t->stopped = true;
    return 0;
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  try {
    if (!t->head && !t->end_of_head()) return 0;
    if (t->handler->on_data && !t->handler->on_data(std::string_view(data, length))) {
      t->stopped = true;
      return 0;
    }
    return length;
  } catch (...) {
    t->stopped = true;
    return 0;
  }
}

// A nonzero result aborts the transfer. Both libcurl and the loop in perform_watched call this,
// and neither use needs the byte counts.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  try {
    if (t->handler->keep_going && !t->handler->keep_going()) {
      t->stopped = true;
      return 1;
    }
    return 0;
  } catch (...) {
    t->stopped = true;
    return 1;
  }
}

// Runs the transfer like curl_easy_perform, asking the handler's keep_going
// every 50 ms however silent the peer is (the easy loop waits up to a
// second), so a caller's stop closes the connection at once.
CURLcode perform_watched(CURL* c, Transfer& t) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, c) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode rc = CURLE_OK;
  bool done = false;
  for (int running = 1; !done;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The transfer's result comes only through this queue, so it is read before the test of
    // `running`; leaving the loop first would report a failed transfer as CURLE_OK.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        rc = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (on_progress(&t, 0, 0, 0, 0) != 0) {
      // The same code libcurl gives when a progress callback aborts. on_progress has already set
      // `stopped`, so send reports Stopped and not Failed.
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // 50 ms is only the longest wait; activity on the transfer's sockets ends it sooner.
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  // The easy handle leaves the multi handle before either is cleaned up; the caller still owns it
  // and frees it later.
  curl_multi_remove_handle(multi, c);
  curl_multi_cleanup(multi);
  return rc;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string describe_code(const char* errbuf) {
  std::string detail = errbuf[0] ? std::string(errbuf) : std::string();
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  return detail;
}

}  // namespace

std::optional<std::string> ResponseHead::header(std::string_view name) const {
  for (const Header& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

// On a proxy URL that cannot be parsed, returns the failure and no client. Otherwise the
// configuration keeps the normalised URL, with its port written out.
Client::Built Client::build(ClientConfig config) {
  global_init();
  Built built;
  if (config.proxy) {
    auto parsed = parse_proxy_url(*config.proxy);
    if (!parsed.ok) {
      built.failure = parsed.failure;
      return built;
    }
    config.proxy = parsed.url;
  }
  // Calling an empty std::function throws, so a lookup is put in place before proxy_for can use
  // it.
  if (!config.env) config.env = process_environment();
  built.client = Client(std::move(config));
  return built;
}

// A configured proxy wins outright: neither the environment's proxies nor its exemptions are
// consulted then.
std::optional<std::string> Client::proxy_for(std::string_view url) const {
  if (config_.proxy) return config_.proxy;
  return proxy_from_environment(url, config_.env);
}

Outcome Client::send(const Request& request, const ResponseHandler& handler) const {
  Outcome outcome;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    outcome.failure = {"error sending request for url (" + request.url + ")", {"could not start a transfer"}};
    return outcome;
  }
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  Transfer t;
  t.curl = c;
  t.handler = &handler;
  t.follow = config_.max_redirects > 0;

  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for its timeouts, since requests run on whichever thread
  // calls send.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  const char* protocols = config_.https_only ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (config_.idle_timeout.count() > 0) {
    // Rounds up to whole seconds, the unit libcurl takes: 1500 ms gives (1500 + 999) / 1000 = 2,
    // and 200 ms gives 1. Together with the limit of one byte per second, this ends a transfer
    // that stays silent for that long.
    long seconds = std::max<long>(1, static_cast<long>((config_.idle_timeout.count() + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config_.connect_timeout.count()));
  if (config_.total_timeout.count() > 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.total_timeout.count()));
  if (t.follow) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, config_.max_redirects);
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (config_.ca_file) {
    curl_easy_setopt(c, CURLOPT_CAINFO, config_.ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_PROXY_CAINFO, config_.ca_file->c_str());
  }
  if (!config_.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, config_.user_agent.c_str());

  // Proxies are chosen here, never by libcurl's own reading of the
  // environment (it ignores HTTP_PROXY in upper case, among others).
  std::optional<std::string> proxy = proxy_for(request.url);
  curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "");
  // Otherwise the proxy's reply to CONNECT would reach on_header and could be taken for the head
  // of the response.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      // Appending to a non-empty list returns the same first node, so ownership is released before
      // the reset; a reset alone would free the list it is about to hold.
      headers.release();
      headers.reset(next);
    }
  };
  for (const Header& h : request.headers) add_header(h.name + ": " + h.value);
  add_header("Expect:");  // no 100-continue round trip for large bodies
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  static const char kEmpty[] = "";
  // A POST without a body still passes through the options below, because setting
  // CURLOPT_POSTFIELDS is what makes libcurl send a POST.
  const bool sends_body = request.body || request.method == "POST";
  if (sends_body) {
    const char* data = request.body ? request.body->data() : kEmpty;
    size_t size = request.body ? request.body->size() : 0;
    // The explicit size lets a body contain zero bytes. libcurl does not copy the data, so the
    // request must stay unchanged until the transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, data);
  }

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (handler.keep_going) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode rc = handler.keep_going ? perform_watched(c, t) : curl_easy_perform(c);
  outcome.head = t.head;
  // Comes before the look at `rc`, because libcurl reports a stop by the caller as an error, which
  // would otherwise end up as Failed.
  if (t.stopped) {
    outcome.kind = Outcome::Kind::Stopped;
    return outcome;
  }
  if (rc == CURLE_OK && !t.head) {
    // A response without body bytes: its head ended the transfer.
    if (!t.end_of_head()) {
      outcome.kind = Outcome::Kind::Stopped;
      outcome.head = t.head;
      return outcome;
    }
    outcome.head = t.head;
  }
  if (rc == CURLE_OK) {
    outcome.kind = Outcome::Kind::Completed;
    return outcome;
  }
  outcome.kind = Outcome::Kind::Failed;
  std::string detail = describe_code(errbuf);
  // The general text for the code comes first, then the detail libcurl wrote for this transfer, if
  // there is one.
  std::vector<std::string> causes{curl_easy_strerror(rc)};
  if (!detail.empty()) causes.push_back(detail);
  if (!t.head) outcome.failure = {"error sending request for url (" + request.url + ")", std::move(causes)};
  else outcome.failure = {"error reading response body", std::move(causes)};
  return outcome;
}

// Collects the chunks through send and sets no keep_going, so only the configured time limits
// bound it. When reading fails midway, `ok` is false but the head and the bytes received so far
// remain in the result.
FullResponse Client::fetch(const Request& request) const {
  FullResponse response;
  ResponseHandler handler;
  handler.on_data = [&](std::string_view chunk) {
    response.body.append(chunk);
    return true;
  };
  Outcome outcome = send(request, handler);
  if (outcome.head) response.head = *outcome.head;
  response.ok = outcome.completed();
  response.failure = outcome.failure;
  return response;
}

}  // namespace kolve::http
