// Batches of page messages too large to hand to the page as one script. The
// web view would parse such a script as a JavaScript literal in one task (a
// frame gap of several hundred ms for a few MB); instead the batch is parked
// under a one-time token, the page is told the token, asks for the batch
// through a message handler with a reply and gets its text as one string,
// which it reads as JSON. (Served by the content scheme instead, a body of a
// few MB reaches the page in pieces of 8 KiB, taking longer than the script.)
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

  // The page asks for a batch in parts of at most this many bytes: each
  // reply is turned into a script value and copied on the main thread, which
  // for one reply of some MB held the page's frames up for 80 ms.
  static constexpr std::size_t kPartBytes = 512 * 1024;

  // Parks `text` (taken only when parked) and gives its token (32
  // hexadecimal digits drawn from the system's random source); nothing when
  // the cap is reached or no random bytes could be had, and the caller then
  // sends the batch as it is.
  std::optional<std::string> park(std::string&& text);
  struct Part {
    std::string text;
    bool last;
  };
  // The next part of the text parked under `token`: at most `max_bytes`
  // (fewer where a UTF-8 sequence would be cut; at least one whole
  // character). With the last part the token is dropped: a batch is served once.
  std::optional<Part> take_part(std::string_view token, std::size_t max_bytes);
  // Drops every parked batch (the page they were meant for has gone).
  void clear();
  std::size_t count() const;
  std::size_t bytes() const;

 private:
  mutable std::mutex mutex_;
  struct Parked {
    std::string text;
    std::size_t served = 0;  // bytes handed out so far
  };
  std::map<std::string, Parked, std::less<>> parked_;
  std::size_t bytes_ = 0;
};

// The answer to the page's request for a parked batch: its next part (of
// kPartBytes) until the last; after that, and for a token never given, a
// refusal in words.
struct ParkedAnswer {
  bool found;
  std::string text;
  bool last;
};
ParkedAnswer answer_parked_request(ParkedBatches& parked, std::string_view token);

// The script that tells the page a batch waits under `token`.
std::string fetch_parked_script(std::string_view token);

}  // namespace kolve::platform
