// One running instance per user. The first process owns a lock file and a
// Unix-domain socket in the user's private runtime folder; a later process
// sends its argument list and working directory there and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace kolve::platform {

struct SecondLaunch {
  std::vector<std::string> args;  // program path first
  std::string working_directory;
};

// The hand-over message and its reading (at most 1 MiB).
std::string encode_second_launch(const SecondLaunch& launch);
Result<SecondLaunch, std::string> decode_second_launch(std::string_view text);

// How long a peer of the instance socket may take to send its whole message,
// and how many peers are read at once; a peer past either is dropped.
struct PeerLimits {
  unsigned seconds = 5;
  unsigned peers = 16;
};

class SingleInstance {
 public:
  enum class Outcome { primary, forwarded };

  // Becomes the primary instance, or forwards `launch` to the running one.
  // `folder` is created with mode 0700 when missing and must belong to this
  // user and be closed to others.
  static Result<Outcome, std::string> acquire(const std::string& folder, const SecondLaunch& launch,
                                              std::unique_ptr<SingleInstance>& primary);

  ~SingleInstance();
  // Calls `on_launch` on the main loop for each hand-over from a peer of the
  // same user; other peers are dropped unread.
  void listen(std::function<void(SecondLaunch)> on_launch, PeerLimits limits = {});

 private:
  SingleInstance() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The per-user folder of the guard: the runtime folder joined with the identifier.
std::string single_instance_folder(const std::string& identifier);

}  // namespace kolve::platform
