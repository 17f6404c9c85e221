// Batches of page messages too large to hand to the page as one script. The
// web view would parse such a script as a JavaScript literal in one task (a
// frame gap of several hundred ms for a few MB); instead the batch is parked
// under a one-time token and the page fetches its text from the content
// scheme, where reading a response body and parsing JSON are far cheaper.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kolve::platform {

class ParkedBatches {
 public:
  // A batch at least this long travels parked.
  static constexpr std::size_t kParkFrom = 256 * 1024;
  // At most this many batches, and this many bytes in all, wait at once; a
  // page that stops fetching cannot make the host hold more.
  static constexpr std::size_t kMaxBatches = 16;
  static constexpr std::size_t kMaxBytes = 256u * 1024 * 1024;

  // Parks `text` (taken only when parked) and gives its token (32 hexadecimal digits drawn from the
  // system's random source); nothing when the cap is reached or no random
  // bytes could be had, and the caller then sends the batch as it is.
  std::optional<std::string> park(std::string&& text);
  // The text parked under `token`, which is dropped: a token is served once.
  std::optional<std::string> take(std::string_view token);
  // Drops every parked batch (the page they were meant for has gone).
  void clear();
  std::size_t count() const;
  std::size_t bytes() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> parked_;
  std::size_t bytes_ = 0;
};

// The content-scheme path a parked batch is served under.
inline constexpr std::string_view kParkedPath = "/__kolve/parked/";
std::string parked_path(std::string_view token);
// The token named by a request path under kParkedPath; nothing for any other path.
std::optional<std::string_view> parked_token(std::string_view path);

// The answer to a request for a parked batch: its text once, 404 after that
// and for a token never given.
struct ParkedAnswer {
  int status;
  std::string body;
  std::string mime;
};
ParkedAnswer answer_parked_request(ParkedBatches& parked, std::string_view token);

// The script that tells the page to fetch a parked batch.
std::string fetch_parked_script(std::string_view origin, std::string_view token);

}  // namespace kolve::platform
