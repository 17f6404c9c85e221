// Saves that must never destroy the file: killed with SIGKILL at each step
// and at random moments, and on a full disk, on every road a save can take
// (a new file renamed over the target, or the content written over the file
// where it stands under a journal). After each, once the journals of dead
// saves are settled, the file holds its old or its new content whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "commands/atomic_write.hpp"
#include "commands/file_commands.hpp"
#include "commands/file_io.hpp"
#include "commands/save_journal.hpp"
#include "commands/stale_temporaries.hpp"
#include "in_child.hpp"
#include "temp_folder.hpp"

namespace kolve::commands {
namespace {

namespace fs = std::filesystem;
using testing::get_bytes;
using testing::in_child;
using testing::put_bytes;
using testing::TempFolder;

constexpr uid_t kOtherUser = 65534;  // nobody

bool running_as_root() { return ::geteuid() == 0; }

// Drops to another user inside a child (when running as root), so that
// folder permissions hold.
bool become_other_user() { return !running_as_root() || (::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0); }

// The ways a save can meet its target.
enum class Road { regular, hard_link, closed_folder, foreign_owner };

const char* name_of(Road road) {
  switch (road) {
    case Road::regular: return "regular";
    case Road::hard_link: return "hard link";
    case Road::closed_folder: return "folder not writable";
    case Road::foreign_owner: return "file of another owner";
  }
  return "?";
}

// Lays out `folder/doc.kol` with `old_content` for the road; the save then
// runs as the user `needs_other_user` says.
struct Layout {
  std::string target;
  std::string second_link;  // hard_link only
  bool needs_other_user = false;
};

Layout lay_out(Road road, const std::string& folder, const std::string& old_content) {
  Layout layout{folder + "/doc.kol", "", false};
  put_bytes(layout.target, old_content);
  switch (road) {
    case Road::regular: break;
    case Road::hard_link:
      layout.second_link = folder + "/other-name.kol";
      fs::create_hard_link(layout.target, layout.second_link);
      break;
    case Road::closed_folder:
      // The file may be written, its folder takes no new file.
      layout.needs_other_user = running_as_root();
      if (running_as_root()) (void)!::chown(layout.target.c_str(), kOtherUser, kOtherUser);
      ::chmod(layout.target.c_str(), 0644);
      ::chmod(folder.c_str(), 0555);
      break;
    case Road::foreign_owner:
      // Root's file that anyone may write, in a folder anyone may write.
      layout.needs_other_user = true;
      ::chmod(layout.target.c_str(), 0666);
      ::chmod(folder.c_str(), 01777);
      break;
  }
  return layout;
}

bool road_available(Road road) { return road != Road::foreign_owner || running_as_root(); }

// A folder for the journals that the saving user may write.
std::string journal_home(const TempFolder& dir) {
  const std::string home = dir.file("cache");
  fs::create_directories(home);
  if (running_as_root()) (void)!::chown(home.c_str(), kOtherUser, kOtherUser);
  return home;
}

void open_for_others(const TempFolder& dir) { ::chmod(dir.path().c_str(), 0755); }

size_t entries_in(const std::string& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Settles dead saves as the user who saved (journals are trusted only in
// that user's own folder).
void recover_as_saver(const Layout& layout, const std::string& cache) {
  (void)in_child([&]() -> std::string {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (layout.needs_other_user && !become_other_user()) return "setuid failed";
    recover_interrupted_saves();
    return "";
  });
}

std::string whole_or_report(const std::string& path, const std::string& old_content, const std::string& new_content) {
  const std::string now = get_bytes(path);
  if (now == old_content || now == new_content) return "";
  return "cut file (" + std::to_string(now.size()) + " bytes)";
}

// ---- killed at each step ----

int hook_pipe = -1;
SaveStep stop_at{};
int stop_after_chunks = 0;

void stop_here(SaveStep step) {
  if (step != stop_at) return;
  if (step == SaveStep::in_place_chunk_written && --stop_after_chunks > 0) return;
  (void)!::write(hook_pipe, "!", 1);
  for (;;) ::pause();
}

struct KillPoint {
  SaveStep step;
  int chunk;           // for in_place_chunk_written
  const char* expect;  // "old", "new"
};

// Starts a save in a child that stops at `point`, kills it there with
// SIGKILL, and tells whether it got there.
bool kill_save_at(const Layout& layout, const std::string& cache, const std::string& content, KillPoint point) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (layout.needs_other_user && !become_other_user()) _exit(3);
    hook_pipe = ready[1];
    stop_at = point.step;
    stop_after_chunks = point.chunk;
    set_save_step_hook(stop_here);
    (void)write_file(layout.target, content);
    _exit(0);  // the step was never reached
  }
  ::close(ready[1]);
  char byte = 0;
  const bool reached = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return reached;
}

struct StepCase {
  Road road;
  std::vector<KillPoint> points;
};

TEST(SaveKilled, AtEachStepTheFileIsOldOrNewWhole) {
  const std::string old_content(3 << 20, 'o');  // several chunks of in-place writing
  const std::string new_content = std::string(4 << 20, 'n') + "end";
  const std::vector<StepCase> cases = {
      {Road::regular, {{SaveStep::temporary_written, 0, "old"}}},
      {Road::hard_link,
       {{SaveStep::journal_written, 0, "old"},
        {SaveStep::in_place_chunk_written, 1, "old"},
        {SaveStep::in_place_chunk_written, 3, "old"},
        {SaveStep::in_place_written, 0, "new"}}},
      {Road::closed_folder,
       {{SaveStep::journal_written, 0, "old"},
        {SaveStep::in_place_chunk_written, 2, "old"},
        {SaveStep::in_place_written, 0, "new"}}},
      {Road::foreign_owner, {{SaveStep::in_place_chunk_written, 2, "old"}, {SaveStep::in_place_written, 0, "new"}}},
  };
  for (const auto& c : cases) {
    if (!road_available(c.road)) continue;
    for (const auto& point : c.points) {
      SCOPED_TRACE(std::string(name_of(c.road)) + ", step " + std::to_string(static_cast<int>(point.step)) +
                   ", chunk " + std::to_string(point.chunk));
      TempFolder dir;
      open_for_others(dir);
      const std::string cache = journal_home(dir);
      const std::string folder = dir.file("project");
      fs::create_directory(folder);
      const Layout layout = lay_out(c.road, folder, old_content);
      ASSERT_TRUE(kill_save_at(layout, cache, new_content, point)) << "the save never reached the step";
      const std::string& expected = std::string(point.expect) == "old" ? old_content : new_content;
      // A cut in-place write is mended by the next start (or file command).
      recover_as_saver(layout, cache);
      ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      EXPECT_TRUE(get_bytes(layout.target) == expected) << "expected the " << point.expect << " content";
      if (!layout.second_link.empty()) {
        EXPECT_EQ(fs::hard_link_count(layout.target), 2u);
        EXPECT_TRUE(fs::equivalent(layout.target, layout.second_link));
      }
      EXPECT_EQ(entries_in(save_journal_folder()), 0u) << "a settled journal stays";
      ::unsetenv("XDG_CACHE_HOME");
      ::chmod(folder.c_str(), 0755);
    }
  }
}

// Kills at random moments, a few times per road, with a file large enough
// that the kill often lands inside the write.
TEST(SaveKilled, AtRandomMomentsTheFileIsOldOrNewWhole) {
  const std::string old_content = std::string(6 << 20, 'o') + "old end";
  const std::string new_content = std::string(8 << 20, 'n') + "new end";
  std::mt19937 random(20261217);
  for (Road road : {Road::regular, Road::hard_link, Road::closed_folder, Road::foreign_owner}) {
    if (!road_available(road)) continue;
    TempFolder dir;
    open_for_others(dir);
    const std::string cache = journal_home(dir);
    const std::string folder = dir.file("project");
    fs::create_directory(folder);
    const Layout layout = lay_out(road, folder, old_content);
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(name_of(road)) + ", round " + std::to_string(round));
      // Start from the old content each round (written as the test's user).
      put_bytes(layout.target, old_content);
      pid_t child = ::fork();
      if (child == 0) {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        if (layout.needs_other_user && !become_other_user()) _exit(3);
        (void)write_file(layout.target, new_content);
        _exit(0);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      recover_as_saver(layout, cache);
      EXPECT_EQ(whole_or_report(layout.target, old_content, new_content), "");
      if (!layout.second_link.empty()) {
        EXPECT_TRUE(fs::equivalent(layout.target, layout.second_link));
      }
    }
    ::chmod(folder.c_str(), 0755);
  }
}

// ---- stale temporaries ----

void age(const std::string& path, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(StaleTemporaries, TheNextSaveRemovesOnlyDeadSavesOfTheSameFile) {
  TempFolder dir;
  const std::string target = dir.file("plant.kol");
  put_bytes(target, "old");
  const std::string dead = temporary_path_for(dir.path().string(), "plant.kol", 0x0123456789abcdefull);
  const std::string fresh = temporary_path_for(dir.path().string(), "plant.kol", 0x1111111111111111ull);
  const std::string running = temporary_path_for(dir.path().string(), "plant.kol", 0x2222222222222222ull);
  const std::string other_file = temporary_path_for(dir.path().string(), "pump.kol", 0x3333333333333333ull);
  const std::vector<std::string> not_ours = {dir.file(".plant.kol.0123456789ABCDEF.tmp"), dir.file(".plant.kol.tmp"),
                                             dir.file("plant.kol.0123456789abcdef.tmp"),
                                             dir.file(".plant.kol.0123456789abcdef.tmp.bak")};
  for (const auto& p : {dead, fresh, running, other_file}) put_bytes(p, "left by a save");
  for (const auto& p : not_ours) put_bytes(p, "someone else's");
  for (const auto& p : {dead, running, other_file}) age(p, 3600);
  for (const auto& p : not_ours) age(p, 3600);
  // A save in progress holds its temporary's lock (the cleanup's own open
  // file does not share it, even in the same process).
  int held = ::open(running.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(write_file(target, "new").ok());
  EXPECT_EQ(get_bytes(target), "new");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(fresh)) << "a brand-new temporary may still be in the making";
  EXPECT_TRUE(fs::exists(running)) << "a locked temporary belongs to a running save";
  EXPECT_TRUE(fs::exists(other_file)) << "only the saved file's own temporaries go";
  for (const auto& p : not_ours) EXPECT_TRUE(fs::exists(p)) << p;
  ::close(held);
}

TEST(StaleTemporaries, OurNamePatternExactly) {
  struct Case {
    const char* entry;
    bool ours;
  };
  const Case cases[] = {
      {".a.kol.0123456789abcdef.tmp", true},   {".a.kol.0123456789abcde.tmp", false},
      {".a.kol.0123456789abcdefa.tmp", false}, {".a.kol.0123456789abcdeg.tmp", false},
      {"a.kol.0123456789abcdef.tmp.", false},  {".b.kol.0123456789abcdef.tmp", false},
      {".a.kol.0123456789abcdef.TMP", false},  {".a.kol0123456789abcdef.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_of(c.entry, "a.kol"), c.ours) << c.entry;
  EXPECT_TRUE(is_temporary_of(temporary_path_for("/x", "a.kol", 42).substr(3), "a.kol"));
}

TEST(StaleTemporaries, AKilledSaveLeavesOneThatTheNextSaveRemoves) {
  TempFolder dir;
  const std::string cache = journal_home(dir);
  const Layout layout = lay_out(Road::regular, dir.path().string(), "old");
  ASSERT_TRUE(kill_save_at(layout, cache, "new", {SaveStep::temporary_written, 0, "old"}));
  EXPECT_EQ(get_bytes(layout.target), "old");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (is_temporary_of(e.path().filename().string(), "doc.kol")) left.push_back(e.path().string());
  ASSERT_EQ(left.size(), 1u);
  age(left[0], 60);
  ASSERT_TRUE(write_file(layout.target, "newer").ok());
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_EQ(get_bytes(layout.target), "newer");
}

// ---- journals ----

TEST(SaveJournal, OneHeldByARunningSaveIsLeftAlone) {
  TempFolder dir;
  const std::string cache = journal_home(dir);
  const Layout layout = lay_out(Road::hard_link, dir.path().string(), "old");
  // A save that stops after its journal, alive: its journal is not settled.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    hook_pipe = ready[1];
    stop_at = SaveStep::in_place_chunk_written;
    stop_after_chunks = 1;
    set_save_step_hook(stop_here);
    (void)write_file(layout.target, std::string(3 << 20, 'n'));
    _exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(recover_interrupted_saves().size(), 0u);
  EXPECT_EQ(entries_in(save_journal_folder()), 1u);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(recover_interrupted_saves().size(), 1u);
  EXPECT_EQ(get_bytes(layout.target), "old");
  ::unsetenv("XDG_CACHE_HOME");
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(SaveJournal, ReadingTheFileSettlesADeadSaveFirst) {
  TempFolder dir;
  const std::string cache = journal_home(dir);
  const Layout layout = lay_out(Road::hard_link, dir.path().string(), std::string(2 << 20, 'o'));
  ASSERT_TRUE(kill_save_at(layout, cache, std::string(3 << 20, 'n'), {SaveStep::in_place_chunk_written, 1, "old"}));
  EXPECT_NE(get_bytes(layout.target), std::string(2 << 20, 'o')) << "the kill should have cut the file";
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  CommandResult r = read_file(layout.target);
  ::unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(reply_value(r).get<std::string>(), std::string(2 << 20, 'o'));
}

// A journal says what to write where: one in a folder that is not this
// user's private one is never acted on, and no save puts its journal there.
TEST(SaveJournal, OnlyThePrivateFolderIsTrusted) {
  TempFolder dir;
  const std::string cache = dir.file("cache");
  const std::string journals = cache + "/kolve/saves";
  fs::create_directories(journals);
  ::chmod(journals.c_str(), 0755);
  const Layout layout = lay_out(Road::hard_link, dir.path().string(), "mine");
  struct stat st {};
  ASSERT_EQ(::stat(layout.target.c_str(), &st), 0);
  const nlohmann::json header = {{"path", layout.target},
                                 {"dev", static_cast<unsigned long long>(st.st_dev)},
                                 {"ino", static_cast<unsigned long long>(st.st_ino)},
                                 {"newSize", 1},
                                 {"newDigest", "0000000000000000"}};
  put_bytes(journals + "/0123456789abcdef.journal", header.dump() + "\nplanted");
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(recover_interrupted_saves().size(), 0u);
  EXPECT_EQ(get_bytes(layout.target), "mine");
  CommandResult r = write_file(layout.target, "new");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(reply_value(r).get<std::string>(),
            "未能先在 " + journals + " 备份原内容（没有写入权限），未能写入 " + layout.target);
  EXPECT_EQ(get_bytes(layout.target), "mine");
}

// ---- targets that are no regular file ----

TEST(SaveRefused, OtherThanRegularFilesAreNotWritten) {
  TempFolder dir;
  const std::string fifo = dir.file("pipe.kol");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {fifo, "不是普通文件，未能写入 " + fifo},  // answered at once, no reader awaited
      {"/dev/null", "不是普通文件，未能写入 /dev/null"},
      {dir.path().string(), "这是一个文件夹，未能写入 " + dir.path().string()},
  };
  for (const auto& c : cases) {
    CommandResult r = write_file(c.path, "content");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(reply_value(r).get<std::string>(), c.expected);
  }
  EXPECT_EQ(entries_in(dir.path().string()), 1u);  // no temporary beside the pipe
}

// ---- a full disk ----

// Mounts a small tmpfs at `at` inside a private mount namespace of this
// (child) process; false when the system allows none.
bool mount_small_disk(const std::string& at, const char* size) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size + ",mode=0755").c_str()) == 0;
}

// Fills the disk holding `folder` until fewer than `room` bytes are left.
void fill_disk(const std::string& folder, size_t room) {
  const std::string filler = folder + "/filler";
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
  // Then free a little less than `room` again.
  fs::resize_file(filler, fs::file_size(filler) - std::min<size_t>(room / 2, fs::file_size(filler)));
}

struct FullDiskCase {
  Road road;
  bool journal_on_the_full_disk;
  std::string (*expected)(const std::string& target, const std::string& cache);
};

std::string no_space(const std::string& target, const std::string&) { return "磁盘空间不足，未能写入 " + target; }
std::string no_space_for_journal(const std::string& target, const std::string& cache) {
  return "未能先在 " + cache + "/kolve/saves 备份原内容（磁盘空间不足），未能写入 " + target;
}

TEST(SaveOnAFullDisk, RefusedWithTheOldFileWholeOnEveryRoad) {
  const FullDiskCase cases[] = {
      {Road::regular, false, no_space},
      {Road::hard_link, false, no_space},
      {Road::closed_folder, false, no_space},
      {Road::foreign_owner, false, no_space},
      {Road::hard_link, true, no_space_for_journal},
  };
  for (const auto& c : cases) {
    if (!road_available(c.road)) continue;
    SCOPED_TRACE(std::string(name_of(c.road)) + (c.journal_on_the_full_disk ? ", journal on the full disk" : ""));
    TempFolder dir;
    open_for_others(dir);
    const std::string disk = dir.file("disk");
    fs::create_directory(disk);
    const std::string report = in_child([&]() -> std::string {
      if (!mount_small_disk(disk, "1m")) return "no-mount";
      const std::string folder = disk + "/project";
      fs::create_directory(folder);
      ::chmod(folder.c_str(), 0755);
      const std::string old_content(200 << 10, 'o');
      const std::string new_content(600 << 10, 'n');
      const std::string cache = c.journal_on_the_full_disk ? disk + "/cache" : journal_home(dir);
      if (c.journal_on_the_full_disk) {
        fs::create_directory(cache);
        if (running_as_root()) (void)!::chown(cache.c_str(), kOtherUser, kOtherUser);
      }
      const Layout layout = lay_out(c.road, folder, old_content);
      struct stat before {};
      ::stat(layout.target.c_str(), &before);
      fill_disk(disk, 300 << 10);
      // The save runs as its user, in a grandchild when that is another one.
      const std::string answer = in_child([&]() -> std::string {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        if (layout.needs_other_user && !become_other_user()) return "setuid failed";
        CommandResult r = write_file(layout.target, new_content);
        return r.ok() ? "saved" : reply_value(r).get<std::string>();
      });
      std::string problems;
      if (answer != c.expected(layout.target, cache)) problems += "answer: " + answer + "; ";
      if (get_bytes(layout.target) != old_content) problems += "the old content is gone; ";
      struct stat after {};
      ::stat(layout.target.c_str(), &after);
      if (after.st_ino != before.st_ino) problems += "another file now; ";
      if (!layout.second_link.empty() && !fs::equivalent(layout.target, layout.second_link))
        problems += "the hard link split; ";
      size_t left = 0;
      for (const auto& e : fs::directory_iterator(folder))
        if (is_temporary_of(e.path().filename().string(), "doc.kol")) ++left;
      if (left) problems += "a temporary stays; ";
      const std::string journals = cache + "/kolve/saves";
      if (fs::exists(journals) && entries_in(journals) != 0) problems += "a journal stays; ";
      ::chmod(folder.c_str(), 0755);
      return problems;
    });
    if (report == "no-mount") {
      if (std::getenv("CI"))
        FAIL() << "this system lets the test mount no small tmpfs (CI needs one for the full-disk case)";
      GTEST_SKIP() << "this system lets the test mount no small tmpfs";
    }
    EXPECT_EQ(report, "");
  }
}

// Sets a file-size limit once the journal is whole (the journal holds the
// new content too, so it must be made before the limit applies).
void limit_size_after_journal(SaveStep step) {
  if (step != SaveStep::journal_written) return;
  struct rlimit limit = {12288, 12288};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A write that fails part-way through the in-place road (here a file-size
// limit) writes the old content back and leaves no journal.
TEST(SaveFailingPartWay, InPlaceWritesTheOldContentBack) {
  TempFolder dir;
  const std::string cache = journal_home(dir);
  const Layout layout = lay_out(Road::hard_link, dir.path().string(), std::string(8192, 'o'));
  const std::string answer = in_child([&]() -> std::string {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ::signal(SIGXFSZ, SIG_IGN);
    set_save_step_hook(limit_size_after_journal);
    CommandResult r = write_file(layout.target, std::string(100000, 'n'));
    return r.ok() ? "saved" : reply_value(r).get<std::string>();
  });
  EXPECT_EQ(answer, "文件超过了系统允许的大小，未能写入 " + layout.target);
  EXPECT_EQ(get_bytes(layout.target), std::string(8192, 'o'));
  EXPECT_EQ(get_bytes(layout.second_link), std::string(8192, 'o'));
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(entries_in(save_journal_folder()), 0u);
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace kolve::commands
