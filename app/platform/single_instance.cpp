/*
 * Lets one process per folder act as the running instance and turns a later launch into a message
 * to it. In acquire, the process that gets the file lock binds a socket and becomes primary; one
 * that finds the lock held sends its arguments and directory as JSON through forward and
 * send_once. On the primary, listen hooks the socket into the GLib main loop, where on_accept
 * makes a Peer for each connection it keeps and on_peer reads it to the end, confirms with "ok\n"
 * and runs the callback. listen may be called only on the object that acquire filled in.
 */
#include "platform/single_instance.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kolve::platform {

namespace {
// A message of exactly 1048576 bytes still passes; both on_peer and decode_second_launch refuse
// one byte more.
constexpr std::size_t kMaxMessage = 1 << 20;
// How long a second launch waits for the running instance to confirm.
constexpr int kConfirmSeconds = 20;

std::string sys_error(const char* what) { return std::string(what) + ": " + strerror(errno); }

// Creating the folder succeeds when it already exists, whatever its owner or mode, so these are
// checked afterwards.
Result<bool, std::string> ensure_private_folder(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return err(sys_error(("cannot create " + folder).c_str()));
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the folder is refused as no
  // folder.
  if (lstat(folder.c_str(), &st) != 0) return err(sys_error(("cannot examine " + folder).c_str()));
  if (!S_ISDIR(st.st_mode)) return err(folder + " is not a folder");
  if (st.st_uid != getuid()) return err(folder + " belongs to another user");
  // Any right for group or others is too much: mode 0750 leaves 050 here and is refused.
  if ((st.st_mode & 077) != 0) return err(folder + " is open to other users");
  return true;
}

bool fill_address(const std::string& path, sockaddr_un& addr) {
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero byte: with the 108 bytes Linux has here, 107 is the
  // longest path that fits.
  if (path.size() >= sizeof addr.sun_path) return false;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Asks the kernel who is at the other end, so the answer does not depend on what the peer sends.
// Both sides use it, and a failed query counts as another user.
bool peer_is_same_user(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Sends the message over one connection; true when the running instance
// confirmed that it took the hand-over. A peer it dropped (too many at once,
// or one it could not read) sees the connection closed without confirmation.
enum class Sent { accepted, dropped, failed };

// Sets why only when it returns failed; for a dropped hand-over the caller words the reason.
Sent send_once(int fd, const std::string& message, std::string& why) {
  timeval tv{kConfirmSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE, handled below, where SIGPIPE would by default
    // end this process.
    ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A peer dropped unread may see its sending fail as well.
      if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return Sent::dropped;
      why = sys_error("sending to the running instance");
      return Sent::failed;
    }
    sent += static_cast<std::size_t>(n);
  }
  // The reader takes end of stream as the end of the message, so without this it would never
  // confirm.
  shutdown(fd, SHUT_WR);
  std::string ack;
  char buf[8];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      ack.append(buf, static_cast<std::size_t>(n));
      if (ack.size() >= 3) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // With SO_RCVTIMEO set, a blocking recv reports the expired wait as EAGAIN.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      why = "the running instance did not confirm the hand-over within " + std::to_string(kConfirmSeconds) + " s";
      return Sent::failed;
    }
    break;
  }
  if (ack.starts_with("ok\n")) return Sent::accepted;
  return Sent::dropped;
}

Result<bool, std::string> forward(const std::string& socket_path, const std::string& message) {
  sockaddr_un addr;
  if (!fill_address(socket_path, addr)) return err(std::string("socket path too long"));
  // The running instance may still be starting, or busy with other peers:
  // retry for a few seconds. A hand-over it dropped unread is sent again.
  std::string why = "cannot reach the running instance";
  // The pauses alone come to 100 times 50 ms, or 5 s; the time spent inside send_once is added to
  // that.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return err(sys_error("socket"));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      if (!peer_is_same_user(fd)) {
        close(fd);
        return err(std::string("the running instance belongs to another user"));
      }
      Sent outcome = send_once(fd, message, why);
      close(fd);
      if (outcome == Sent::accepted) return true;
      // A failure is not retried: after a missed confirmation the running instance may already
      // hold the message, and a second sending could deliver the launch twice.
      if (outcome == Sent::failed) return err(why);
      why = "the running instance did not accept the hand-over";
    } else {
      why = sys_error("cannot reach the running instance");
      close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return err(why);
}
}  // namespace

std::string encode_second_launch(const SecondLaunch& launch) {
  // Arguments and paths may hold bytes that are not UTF-8; the replace handler substitutes them
  // where dump would otherwise throw.
  return json{{"args", launch.args}, {"cwd", launch.working_directory}}.dump(-1, ' ', false,
                                                                             json::error_handler_t::replace);
}

Result<SecondLaunch, std::string> decode_second_launch(std::string_view text) {
  if (text.size() > kMaxMessage) return err(std::string("hand-over message too long"));
  // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
  // next check.
  json j = json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("args") || !j["args"].is_array() || !j.contains("cwd") || !j["cwd"].is_string())
    return err(std::string("malformed hand-over message"));
  SecondLaunch launch;
  for (const auto& a : j["args"]) {
    if (!a.is_string()) return err(std::string("malformed hand-over message"));
    launch.args.push_back(a.get<std::string>());
  }
  launch.working_directory = j["cwd"].get<std::string>();
  return launch;
}

std::string single_instance_folder(const std::string& identifier) {
  const char* runtime = g_get_user_runtime_dir();
  return std::string(runtime) + "/" + identifier;
}

// The main loop's callbacks work on this state without a lock. A descriptor of -1 is not open, and
// a source of 0 means listen has not been called.
struct SingleInstance::Impl {
  int lock_fd = -1;
  int listen_fd = -1;
  guint source = 0;
  std::string socket_path;
  std::function<void(SecondLaunch)> on_launch;
  PeerLimits limits;
  unsigned peers = 0;

  // One accepted connection, allocated in on_accept. Its two sources share it, so whichever ends
  // it must remove the other source before end_peer frees it.
  struct Peer {
    Impl* owner;
    int fd;
    std::string data;
    guint io = 0;
    guint timer = 0;
  };

  static void end_peer(Peer* peer) {
    close(peer->fd);
    --peer->owner->peers;
    delete peer;
  }

  // A peer that has not sent its whole message in time is dropped.
  static gboolean on_peer_timeout(gpointer user) {
    auto* peer = static_cast<Peer*>(user);
    g_source_remove(peer->io);
    end_peer(peer);
    return G_SOURCE_REMOVE;
  }

  // Reads what has arrived and returns to the main loop when nothing more is there; data keeps the
  // message between calls. An oversized or malformed message ends the peer without confirmation,
  // which the sender sees as dropped.
  static gboolean on_peer(gint fd, GIOCondition, gpointer user) {
    auto* peer = static_cast<Peer*>(user);
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        peer->data.append(buf, static_cast<std::size_t>(n));
        if (peer->data.size() > kMaxMessage) break;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      if (n < 0 && errno == EINTR) continue;
      // End of the message.
      auto launch = decode_second_launch(peer->data);
      // The confirmation goes out before the callback runs, so the sender does not wait for the
      // callback, and an exception from it cannot unwind into GLib's C code.
      if (launch) {
        (void)!write(fd, "ok\n", 3);
        if (peer->owner->on_launch) {
          try {
            peer->owner->on_launch(std::move(launch).value());
          } catch (...) {
          }
        }
      }
      break;
    }
    g_source_remove(peer->timer);
    end_peer(peer);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_accept(gint fd, GIOCondition, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    // Takes every connection waiting; the listening socket is non-blocking, so accept4 fails once
    // none is left.
    for (;;) {
      int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) break;
      // A peer past the limit is closed at once, and its sender tries again after its pause.
      if (!peer_is_same_user(client) || self->peers >= self->limits.peers) {
        close(client);
        continue;
      }
      ++self->peers;
      auto* peer = new Peer{self, client, {}};
      peer->io = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_peer, peer);
      peer->timer = g_timeout_add_seconds(self->limits.seconds, on_peer_timeout, peer);
    }
    return G_SOURCE_CONTINUE;
  }
};

Result<SingleInstance::Outcome, std::string> SingleInstance::acquire(const std::string& folder,
                                                                     const SecondLaunch& launch,
                                                                     std::unique_ptr<SingleInstance>& primary) {
  auto ok = ensure_private_folder(folder);
  if (!ok) return err(ok.error());
  std::string lock_path = folder + "/instance.lock";
  std::string socket_path = folder + "/instance.sock";
  // The lock lasts as long as this descriptor stays open, and the kernel releases it when the
  // process dies. O_CLOEXEC keeps programs started from here from inheriting it.
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return err(sys_error("cannot open the instance lock"));
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    if (errno != EWOULDBLOCK) return err(sys_error("cannot take the instance lock"));
    auto sent = forward(socket_path, encode_second_launch(launch));
    if (!sent) return err(sent.error());
    return Outcome::forwarded;
  }
  // This process is the one instance; a socket left by a crashed one goes.
  unlink(socket_path.c_str());
  sockaddr_un addr;
  if (!fill_address(socket_path, addr)) {
    close(lock_fd);
    return err(std::string("socket path too long"));
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Connections can queue from here on, before the owner calls listen; a sender that connects
  // early waits for its confirmation until then.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    std::string why = sys_error("cannot open the instance socket");
    if (fd >= 0) close(fd);
    close(lock_fd);
    return err(why);
  }
  chmod(socket_path.c_str(), 0600);
  // The constructor is private, so std::make_unique cannot call it.
  primary.reset(new SingleInstance());
  primary->impl_ = std::make_unique<Impl>();
  primary->impl_->lock_fd = lock_fd;
  primary->impl_->listen_fd = fd;
  primary->impl_->socket_path = socket_path;
  return Outcome::primary;
}

void SingleInstance::listen(std::function<void(SecondLaunch)> on_launch, PeerLimits limits) {
  impl_->on_launch = std::move(on_launch);
  impl_->limits = limits;
  // A repeated call replaces the callback and limits but adds no second source.
  if (!impl_->source) impl_->source = g_unix_fd_add(impl_->listen_fd, G_IO_IN, Impl::on_accept, impl_.get());
}

SingleInstance::~SingleInstance() {
  if (!impl_) return;
  if (impl_->source) g_source_remove(impl_->source);
  if (impl_->listen_fd >= 0) {
    close(impl_->listen_fd);
    // The socket file goes while the lock is still held; once the lock is free, the path may
    // already belong to the next instance.
    unlink(impl_->socket_path.c_str());
  }
  if (impl_->lock_fd >= 0) close(impl_->lock_fd);
}

}  // namespace kolve::platform
