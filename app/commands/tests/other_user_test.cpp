// Saves and exports against another local user of the same machine: links
// planted in a shared sticky folder, a reader watching for new files, a
// second user saving the same file at once. The other user is made by the
// test (throwaway_user.hpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "commands/file_commands.hpp"
#include "commands/file_io.hpp"
#include "commands/save_journal.hpp"
#include "temp_folder.hpp"
#include "throwaway_user.hpp"

namespace kolve::commands {
namespace {

namespace fs = std::filesystem;
using testing::get_bytes;
using testing::put_bytes;
using testing::TempFolder;
using testing::ThrowawayUser;

// Starts `body` in a child as `user` (or as the test's own user when null);
// `finish` waits for it and returns what it reported.
struct Child {
  pid_t pid = -1;
  int report = -1;
  std::string finish() {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(report);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) text += " (child died)";
    return text;
  }
};

Child start_child(const ThrowawayUser* user, const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string text;
    if (user && !user->become()) {
      text = "could not become the other user";
    } else {
      try {
        text = body();
      } catch (const std::exception& e) {
        text = std::string("threw: ") + e.what();
      }
    }
    (void)!::write(pipe_fds[1], text.data(), text.size());
    _exit(0);
  }
  ::close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

std::string as_user(const ThrowawayUser& user, const std::function<std::string()>& body) {
  return start_child(&user, body).finish();
}

std::string text_of(const CommandResult& r) {
  return reply_value(r).is_string() ? reply_value(r).get<std::string>() : reply_text(r);
}

// ---- links planted by another user ----

// The user's home with a file worth protecting, and a shared sticky folder
// (like /tmp) that both users may write.
struct SharedMachine {
  TempFolder dir;
  std::string home, secret, shared;
  SharedMachine() {
    ::chmod(dir.path().c_str(), 0755);
    home = dir.file("home");
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    secret = home + "/.bashrc";
    put_bytes(secret, "the user's own settings");
    shared = dir.file("shared");
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
  }
};

TEST(OtherUserLinks, APlantedLinkRedirectsNoSaveAndNoExport) {
  KOLVE_THROWAWAY_USER(other);
  struct Case {
    const char* what;
    const char* plant_name;  // in the shared folder
    const char* plant_to;    // "secret", "home" (the folder) or "missing"
    const char* written;     // path the user writes, under the shared folder
    bool base64;
  };
  const Case cases[] = {
      {"save through a link to a file", "p.kol", "secret", "p.kol", false},
      {"export through a link to a file", "报告.png", "secret", "报告.png", true},
      {"save through a link to the user's folder", "sub", "home", "sub/.bashrc", false},
      {"save through a dangling link", "n.kol", "missing", "n.kol", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedMachine machine;
    const std::string link = machine.shared + "/" + c.plant_name;
    const std::string to = std::string(c.plant_to) == "secret" ? machine.secret
                           : std::string(c.plant_to) == "home" ? machine.home
                                                               : machine.home + "/planted.kol";
    ASSERT_EQ(as_user(other, [&] { return ::symlink(to.c_str(), link.c_str()) == 0 ? "" : "symlink failed"; }), "");
    const std::string written = machine.shared + "/" + c.written;
    const CommandResult r = c.base64 ? write_file_base64(written, "aGFjaw==") : write_file(written, "hack");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(text_of(r).find(link), std::string::npos) << "names the link: " << text_of(r);
    EXPECT_NE(text_of(r).find(written), std::string::npos) << "names the path: " << text_of(r);
    EXPECT_EQ(get_bytes(machine.secret), "the user's own settings");
    EXPECT_FALSE(fs::exists(machine.home + "/planted.kol"));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays as it was";
  }
}

// The user's own links: followed in the user's own folder (people rely on
// that), not in a folder where others could have put it.
TEST(OtherUserLinks, TheUsersOwnLinkIsFollowedOnlyOutsideSharedFolders) {
  SharedMachine machine;
  const std::string own = machine.home + "/link.kol";
  fs::create_symlink(".bashrc", own);
  ASSERT_TRUE(write_file(own, "through my link").ok());
  EXPECT_EQ(get_bytes(machine.secret), "through my link");
  EXPECT_TRUE(fs::is_symlink(own));

  const std::string in_shared = machine.shared + "/mine.kol";
  fs::create_symlink(machine.secret, in_shared);
  EXPECT_FALSE(write_file(in_shared, "via shared").ok());
  EXPECT_EQ(get_bytes(machine.secret), "through my link");
}

// ---- a reader watching for new files ----

// As `other`: watches `folder` for new files and tries to read each; stops
// when `stop` is readable. Reports how many opened and whether `marker`
// was read; "no watch: ..." when the folder cannot be watched.
Child start_watcher(const ThrowawayUser& other, const std::string& folder, int stop, const std::string& marker) {
  return start_child(&other, [=]() -> std::string {
    int in = ::inotify_init1(IN_NONBLOCK);
    if (in < 0) return "no inotify";
    if (::inotify_add_watch(in, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY) < 0)
      return "no watch: " + std::to_string(errno);
    int opened = 0;
    bool read_marker = false;
    alignas(struct inotify_event) char buffer[65536];
    for (;;) {
      char byte;
      if (::read(stop, &byte, 1) == 1) break;
      ssize_t n = ::read(in, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->len == 0) continue;
        int fd = ::open((folder + "/" + e->name).c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) continue;
        ++opened;
        std::string seen;
        (void)read_to_end(fd, seen);
        if (seen.find(marker) != std::string::npos) read_marker = true;
        ::close(fd);
      }
    }
    return "opened " + std::to_string(opened) + (read_marker ? ", read the content" : "");
  });
}

TEST(OtherUserReads, NoTemporaryOrJournalOfAPrivateProjectOpensForAWatcher) {
  KOLVE_THROWAWAY_USER(other);
  for (bool journaled : {false, true}) {
    SCOPED_TRACE(journaled ? "written in place under a journal" : "new file renamed over");
    TempFolder dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("project");
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    const std::string target = folder + "/private.kol";
    put_bytes(target, "old");
    ::chmod(target.c_str(), 0600);
    if (journaled) fs::create_hard_link(target, folder + "/second-name.kol");
    const std::string cache = dir.file("cache");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // The journals' folder is made by the first save; a watcher may only
    // try it once it exists.
    ASSERT_TRUE(write_file(target, "first").ok());
    const std::string watched = journaled ? save_journal_folder() : folder;
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_NONBLOCK), 0);
    Child watcher = start_watcher(other, watched, stop[0], "SECRET");
    ::usleep(100000);  // lets the watch begin; a late start only weakens the test
    for (int round = 0; round < 40; ++round)
      ASSERT_TRUE(write_file(target, "SECRET " + std::to_string(round) + std::string(256 << 10, 's')).ok());
    (void)!::write(stop[1], "x", 1);
    const std::string report = watcher.finish();
    ::unsetenv("XDG_CACHE_HOME");
    ::close(stop[0]);
    ::close(stop[1]);
    if (journaled) {
      EXPECT_EQ(report.rfind("no watch", 0), 0u) << "the journals' folder is closed to others: " << report;
    } else {
      EXPECT_EQ(report, "opened 0");
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the project keeps its own mode";
  }
}

// ---- two users saving one file ----

// Widens each save's writing so that two saves started together overlap
// (without a lock they would interleave their chunks).
void linger_at_each_chunk(SaveStep step) {
  if (step == SaveStep::in_place_chunk_written) ::usleep(20000);
}

TEST(OtherUserSaves, TwoUsersSavingOneHardLinkedFileAtOnceLeaveOneWholeContent) {
  KOLVE_THROWAWAY_USER(other);
  TempFolder dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string folder = dir.file("team");
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  const std::string target = folder + "/shared.kol";
  put_bytes(target, "old");
  ::chmod(target.c_str(), 0666);
  fs::create_hard_link(target, folder + "/also-here.kol");
  const std::string mine = dir.file("cache-mine"), theirs = dir.file("cache-theirs");
  fs::create_directory(mine);
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), other.uid(), other.gid()), 0);
  const std::string a = std::string(6 << 20, 'a'), b = std::string(5 << 20, 'b');
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto saver = [&](const std::string& cache, const std::string& content) {
      return [&, cache, content]() -> std::string {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        set_save_step_hook(linger_at_each_chunk);
        ::close(go[1]);
        char byte;
        (void)!::read(go[0], &byte, 1);  // both start when the pipe closes
        CommandResult r = write_file(target, content);
        return r.ok() ? "ok" : text_of(r);
      };
    };
    Child first = start_child(nullptr, saver(mine, a));
    Child second = start_child(&other, saver(theirs, b));
    ::close(go[0]);
    ::close(go[1]);
    const std::string first_said = first.finish(), second_said = second.finish();
    const std::string now = get_bytes(target);
    EXPECT_TRUE(now == a || now == b) << "mixed file of " << now.size() << " bytes; " << first_said << " / "
                                      << second_said;
    for (const std::string& said : {first_said, second_said}) {
      EXPECT_TRUE(said == "ok" || said.find("另一个保存正在写入") != std::string::npos) << said;
    }
    if (first_said == "ok" && second_said != "ok") {
      EXPECT_EQ(now, a);
    }
    if (second_said == "ok" && first_said != "ok") {
      EXPECT_EQ(now, b);
    }
    EXPECT_EQ(fs::hard_link_count(target), 2u);
  }
}

}  // namespace
}  // namespace kolve::commands
