/*
 * Checks how a download's partial files are named, kept while in use and cleared away afterwards.
 * The tests plant files in scratch folders, lock some of them to stand in for running downloads,
 * and compare return counts and folder listings after a sweep. The fixture's tests run real
 * downloads against the shared local HTTPS server. The last one needs a second process: it starts
 * this same executable again with three extra environment variables, and a static initializer
 * turns that child into a single download that can be killed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kolve/update/download.hpp"
#include "kolve/update/partials.hpp"
#include "local_download.hpp"
#include "test_desktop.hpp"
#include "update_server.hpp"

extern char** environ;

namespace kolve::update {
namespace {

using testing::UpdateServer;

// Run as a child of the test (the variables below set): starts one download
// into the given folder and stays in it until killed.
const int kHeldDownload = [] {
  // This runs during static initialization, before main, so the child never reaches the test
  // runner. In an ordinary run the variable is unset and the initializer returns at once.
  const char* url = std::getenv("KOLVE_TEST_HELD_URL");
  if (!url) return 0;
  DownloadSettings s;
  s.folder = std::getenv("KOLVE_TEST_HELD_FOLDER");
  s.ca_file = std::getenv("KOLVE_TEST_HELD_CA");
  s.env = testing::no_proxy_environment();
  (void)download_update(url, {}, s);
  // If the download ends before the kill, the child leaves here without running static destructors
  // or any test.
  std::_Exit(0);
}();

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next step looks at it.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names come back sorted, so two results can be compared directly with ==.
std::vector<std::string> partials_in(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& name : testing::folder_entries(folder))
    if (is_partial_name(name)) out.push_back(name);
  return out;
}

// A lock as a running download holds it on its partial file.
struct HeldLock {
  // An flock lock belongs to the open file description, so another open of the same file conflicts
  // with it even inside this process. O_CLOEXEC keeps a spawned program from inheriting the
  // descriptor and holding the lock longer than this object does.
  explicit HeldLock(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd, 0) << path;
    // LOCK_NB makes a lock that is already taken fail the test at once instead of hanging it.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
  }
  // Closing the only descriptor also releases the lock.
  ~HeldLock() { ::close(fd); }
  int fd;
};

// A name counts when some text stands before ".kolve-", exactly six letters or digits follow, and
// ".part" ends it in lower case. The cases with "a1B2c" and "a1B2c3d" test five and seven
// characters.
TEST(PartialName, OnlyTheDownloadsOwnNaming) {
  const std::pair<const char*, bool> cases[] = {
      {"kolve-2.0.deb.kolve-a1B2c3.part", true},
      {"x.kolve-000000.part", true},
      {".kolve-a1B2c3.part", false},  // nothing before the mark
      {"kolve-2.0.deb.part", false},  // a browser's partial download
      {"kolve-2.0.deb.kolve-a1B2c.part", false},
      {"kolve-2.0.deb.kolve-a1B2c3d.part", false},
      {"kolve-2.0.deb.kolve-a1B2-3.part", false},
      {"kolve-2.0.deb.kolve_a1B2c3.part", false},
      {"kolve-2.0.deb.kolve-a1B2c3.part.txt", false},
      {"kolve-2.0.deb.kolve-a1B2c3.PART", false},
      {"notes.part", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(is_partial_name(name), ours) << name;
}

// Five of the planted names fit the pattern, but only two may go: the others are a locked file, a
// directory and a symbolic link.
TEST(StalePartials, OnlyUnheldRegularFilesOfTheNamingGo) {
  const std::string folder = testing::scratch_folder();
  const std::string p = folder + "/";
  write_file(p + "a.deb.kolve-Stale1.part", "left by a killed download");
  write_file(p + "b.deb.kolve-Stale2.part", "another");
  write_file(p + "held.deb.kolve-Held01.part", "a running download");
  write_file(p + "firefox.deb.part", "a browser's download");
  write_file(p + "user.deb", "the user's file");
  std::filesystem::create_directory(p + "dir.deb.kolve-Folder.part");
  // The link's target is a user file, so the listing below must still show both the link and
  // "user.deb".
  std::filesystem::create_symlink(p + "user.deb", p + "link.deb.kolve-Linked.part");

  HeldLock running(p + "held.deb.kolve-Held01.part");
  EXPECT_EQ(remove_stale_partials(folder), 2u);
  EXPECT_EQ(testing::folder_entries(folder),
            (std::vector<std::string>{"dir.deb.kolve-Folder.part", "firefox.deb.part", "held.deb.kolve-Held01.part",
                                      "link.deb.kolve-Linked.part", "user.deb"}));
  // A folder that does not exist counts as nothing removed, not as an error.
  EXPECT_EQ(remove_stale_partials(folder + "/not-there"), 0u);
}

// What the program sweeps when it starts: the configured Downloads folder and
// the home folder's Downloads, each of which a download may have used.
TEST(StalePartials, AtStartTheFoldersADownloadMayHaveUsed) {
  // The test home starts out empty, so its Downloads folder has to be created before files can be
  // planted in it.
  const std::string home_downloads = testing::test_desktop().home + "/Downloads";
  std::filesystem::create_directories(home_downloads);
  std::string configured = testing::scratch_folder();
  testing::set_downloads_folder(&configured);
  write_file(configured + "/a.deb.kolve-Start1.part", "x");
  write_file(home_downloads + "/b.deb.kolve-Start2.part", "y");
  write_file(home_downloads + "/b.deb", "the user's file");
  // A lower bound is enough here, since the home folder is shared by the whole test process and
  // may hold partials from earlier tests. The listings below check the exact outcome.
  EXPECT_GE(remove_stale_partials_everywhere(), 2u);
  EXPECT_TRUE(testing::folder_entries(configured).empty());
  EXPECT_EQ(testing::folder_entries(home_downloads), std::vector<std::string>{"b.deb"});
  // The setting is shared by the whole process, so it is taken back to keep later tests from using
  // this scratch folder.
  testing::set_downloads_folder(nullptr);
}

// Gives each test a reset server and a new folder, so that listings can be compared in full, with
// no entries from other tests.
class PartialsOfDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    server().reset();
    folder = testing::scratch_folder();
  }
  static UpdateServer& server() { return UpdateServer::shared(); }
  DownloadSettings settings() const { return testing::local_download_settings(folder); }
  std::string folder;
};

// The sweep must cover partials of other installers as well as those of the file being fetched.
// The locked one survives even though it belongs to the same target name, because another download
// may be fetching the same file.
TEST_F(PartialsOfDownloads, StartingADownloadClearsWhatKilledOnesLeft) {
  write_file(folder + "/kolve-1.9.deb.kolve-Old123.part", "half of an older installer");
  write_file(folder + "/kolve-2.0.deb.kolve-Old456.part", "half of this one");
  write_file(folder + "/kolve-2.0.deb.kolve-Run789.part", "another download still running");
  HeldLock running(folder + "/kolve-2.0.deb.kolve-Run789.part");
  server().route("/kolve-2.0.deb", {{"body", "complete"}});
  CommandResult a = download_update(server().https_url("/kolve-2.0.deb"), {}, settings());
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(testing::folder_entries(folder),
            (std::vector<std::string>{"kolve-2.0.deb", "kolve-2.0.deb.kolve-Run789.part"}));
}

TEST_F(PartialsOfDownloads, FailedAndReplacedDownloadsLeaveNoPartial) {
  // The route describes a body of 400000 bytes cut at 300000, so the transfer fails after data has
  // arrived, and the folder must still end up empty.
  server().route("/cut.deb", {{"repeat", "c"}, {"times", 400000}, {"cut_after", 300000}});
  EXPECT_FALSE(download_update(server().https_url("/cut.deb"), {}, settings()).ok());
  EXPECT_TRUE(testing::folder_entries(folder).empty());
  server().route("/cut.deb", {{"body", "first"}});
  ASSERT_TRUE(download_update(server().https_url("/cut.deb"), {}, settings()).ok());
  // Fetching the same name again must leave a single "cut.deb", with neither a partial nor a
  // second copy beside it.
  server().route("/cut.deb", {{"body", "second"}});
  ASSERT_TRUE(download_update(server().https_url("/cut.deb"), {}, settings()).ok());
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"cut.deb"});
}

// A program killed in the middle of a download: its partial file stays while
// it runs (another download must not take it) and goes once it is dead.
TEST_F(PartialsOfDownloads, APartialOfAKilledProgramGoesAtTheNextStart) {
  // The stall keeps the child inside its download while the parent looks for the partial file and
  // tries to sweep it.
  server().route("/slow.deb", {{"repeat", "s"}, {"times", 2000}, {"stall_after_head", 8}});
  std::vector<std::string> env_text = {"KOLVE_TEST_HELD_URL=" + server().https_url("/slow.deb"),
                                       "KOLVE_TEST_HELD_FOLDER=" + folder, "KOLVE_TEST_HELD_CA=" + server().ca_file};
  // The array holds bare pointers into environ and env_text, so env_text must stay alive and
  // unchanged until the spawn. The list has to end with a null pointer.
  std::vector<char*> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  // A writable array is used because argv takes char*, which a string literal does not convert to.
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t child = -1;
  // posix_spawn returns an error number directly, with 0 for success.
  ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);

  std::vector<std::string> partials;
  // Polls for at most 500 × 20 ms, about 10 seconds, and stops as soon as a partial appears.
  for (int i = 0; i < 500 && partials.empty(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    partials = partials_in(folder);
  }
  ASSERT_EQ(partials.size(), 1u) << "the child's download never began";
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(partials[0].rfind("slow.deb.kolve-", 0), 0u) << partials[0];
  // The child is alive and still downloading, so the sweep must count nothing and leave the same
  // name in place.
  EXPECT_EQ(remove_stale_partials(folder), 0u);
  EXPECT_EQ(partials_in(folder), partials);

  ::kill(child, SIGKILL);
  int status = 0;
  // kill only sends the signal. Waiting for the child makes sure it has ended and its descriptors
  // are closed, so that no lock of its own is left when the next sweep runs.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(partials_in(folder), partials) << "nothing removes it on its own";
  EXPECT_EQ(remove_stale_partials(folder), 1u);
  EXPECT_TRUE(testing::folder_entries(folder).empty());
}

}  // namespace
}  // namespace kolve::update
