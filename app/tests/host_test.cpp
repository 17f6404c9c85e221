/*
 * Checks the host side of the app against real files, pipes and sockets in temporary folders:
 * picking project files out of launch arguments, parking them until they are taken, menu events,
 * the window configuration, dialog patterns and the single-instance hand-over. The hand-off tests
 * give the host functions a recording app, through which these find their shared state and emit
 * the events that are counted afterwards. The single-instance tests play both processes in one: a
 * thread acts as the later launch while the test thread iterates the GLib main context on behalf
 * of the first instance.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib.hpp"
#include "host_notices.hpp"
#include "openfiles.hpp"
#include "platform/dialog_filters.hpp"
#include "platform/single_instance.hpp"

namespace fs = std::filesystem;
using namespace kolve;
using platform::json;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/kolve-host-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string file(const std::string& name) {
    // The temporary stream is destroyed at the end of this statement, so the file is closed and
    // complete on disk before its path is returned.
    std::ofstream(path / name) << "{}";
    return (path / name).string();
  }
};

// An App that records events and holds a PendingOpens.
struct RecordingApp : platform::App {
  std::vector<std::string> a{"app"};
  platform::Config c;
  std::shared_ptr<host::PendingOpens> pending = std::make_shared<host::PendingOpens>();
  std::shared_ptr<host::HostNotices> notices = std::make_shared<host::HostNotices>();
  std::vector<std::pair<std::string, json>> events;
  size_t count_of(std::string_view e) const {
    size_t n = 0;
    for (const auto& [name, payload] : events) n += name == e;
    return n;
  }
  void emit(std::string_view e, const json& p) override { events.emplace_back(std::string(e), p); }
  platform::Window* window(std::string_view) override { return nullptr; }
  const std::vector<std::string>& args() const override { return a; }
  const platform::Config& config() const override { return c; }
  bool automation() const override { return false; }
  // Stands in for the app's managed state, looked up by type. The pointer comes back untyped, so
  // each type must be paired with the member of that same type; an unknown type gives null.
  std::shared_ptr<void> state_of(std::type_index t) const override {
    if (t == std::type_index(typeid(host::PendingOpens))) return pending;
    if (t == std::type_index(typeid(host::HostNotices))) return notices;
    return nullptr;
  }
};

}  // namespace

TEST(PathExtension, LastDotOfTheFinalComponent) {
  // A dot that starts the name opens no extension, so ".kol" has none, while in "..kol" the last
  // dot is the second character and "kol" follows it. Dots in a folder name do not count, as
  // "dir.kol/x" shows.
  const std::pair<const char*, const char*> cases[] = {
      {"a.kol", "kol"},     {"/p/b.KOLVE", "KOLVE"}, {".kol", ""},     {"..", ""},        {".", ""},
      {"x.kol.bak", "bak"}, {"dir.kol/x", ""},       {"..kol", "kol"}, {"/p.q/name", ""}, {"name.", ""},
  };
  for (auto [path, ext] : cases) EXPECT_EQ(host::path_extension(path), ext) << path;
}

TEST(IsProjectFile, ExtensionAndAnExistingRegularFile) {
  TempDir dir;
  std::string a = dir.file("a.kol"), b = dir.file("b.KOLVE"), c = dir.file("c.txt"), hidden = dir.file(".kol");
  fs::create_directory(dir.path / "dir.kol");
  // The link has to count as a project file because its target is a regular file; the folder and
  // the pipe below carry the right extension and still fail on their kind.
  fs::create_symlink(a, dir.path / "link.kol");
  EXPECT_TRUE(host::is_project_file(a));
  EXPECT_TRUE(host::is_project_file(b));
  EXPECT_TRUE(host::is_project_file((dir.path / "link.kol").string()));
  EXPECT_FALSE(host::is_project_file(c));
  EXPECT_FALSE(host::is_project_file(hidden));
  EXPECT_FALSE(host::is_project_file((dir.path / "dir.kol").string()));
  EXPECT_FALSE(host::is_project_file((dir.path / "missing.kol").string()));
  ASSERT_EQ(mkfifo((dir.path / "pipe.kol").c_str(), 0600), 0);
  EXPECT_FALSE(host::is_project_file((dir.path / "pipe.kol").string()));
  EXPECT_FALSE(host::is_project_file(""));
}

TEST(HandOff, ParksProjectFilesInOrderAndEmitsOnce) {
  TempDir dir;
  std::string a = dir.file("a.kol"), b = dir.file("b.KOLVE"), c = dir.file("c.txt");
  fs::create_directory(dir.path / "dir.kol");
  RecordingApp app;
  // Of five arguments two survive, and they share a single event: the text file, the folder and
  // the switch are left out, and the order of the rest is kept.
  host::hand_off_open_files(app, {a, b, c, (dir.path / "dir.kol").string(), "--automation"});
  ASSERT_EQ(app.count_of("kolve://open-files"), 1u);
  EXPECT_EQ(app.events.back().first, "kolve://open-files");
  EXPECT_TRUE(app.events.back().second.is_null());
  EXPECT_EQ(reply_value(host::take_pending_open_files(app)), json({a, b}));
  // Taking empties the list, so a second take yields an empty array and not an error.
  EXPECT_EQ(reply_value(host::take_pending_open_files(app)), json::array());

  // Neither a call whose arguments all fail nor one without arguments may emit, so the count stays
  // at the 1 reached above.
  host::hand_off_open_files(app, {c, (dir.path / "missing.kol").string()});
  host::hand_off_open_files(app, {});
  EXPECT_EQ(app.count_of("kolve://open-files"), 1u);
}

TEST(SecondInstance, RelativePathsFollowTheSecondProcessFolder) {
  TempDir dir;
  dir.file("rel.kol");
  RecordingApp app;
  // The first argument is the program and is skipped. "rel.kol" is joined to the given folder and
  // found there; "other.kol" is joined the same way but does not exist, so it is not parked.
  host::on_second_instance(app, {"/usr/bin/app", "rel.kol", "other.kol"}, dir.path.string());
  EXPECT_EQ(reply_value(host::take_pending_open_files(app)), json({(dir.path / "rel.kol").string()}));
  EXPECT_EQ(app.count_of("kolve://open-files"), 1u);
  // The program path itself is never taken, and nothing matching means no event.
  host::on_second_instance(app, {(dir.path / "rel.kol").string()}, "/");
  host::on_second_instance(app, {"app", "notes.txt"}, dir.path.string());
  EXPECT_EQ(app.count_of("kolve://open-files"), 1u);
  // This step only resolves paths: the absolute one is kept, the relative one becomes "/w/y.kol",
  // and neither has to exist.
  EXPECT_EQ(host::second_launch_paths({"app", "/abs/x.kol", "y.kol"}, "/w"),
            (std::vector<std::string>{"/abs/x.kol", "/w/y.kol"}));
}

// Arguments that open nothing are told to the user, which and why, as the
// open dialog would; the program's own switches are not files.
TEST(HandOff, TellsWhichArgumentsOpenNothingAndWhy) {
  TempDir dir;
  const std::string good = dir.file("good.kol"), text = dir.file("notes.txt");
  fs::create_directory(dir.path / "folder.kol");
  ASSERT_EQ(mkfifo((dir.path / "pipe.kol").c_str(), 0600), 0);
  const std::string missing = (dir.path / "gone.kol").string(), folder = (dir.path / "folder.kol").string(),
                    pipe = (dir.path / "pipe.kol").string();
  RecordingApp app;
  // Six arguments give one parked file and four notices in argument order, announced by one event;
  // the switch yields neither a file nor a notice.
  host::hand_off_open_files(app, {good, missing, text, folder, pipe, "--automation"});
  EXPECT_EQ(reply_value(host::take_pending_open_files(app)), json({good}));
  EXPECT_EQ(app.count_of("kolve://notices"), 1u);
  EXPECT_EQ(reply_value(host::take_host_notices(app)),
            json({"未打开 " + missing + "：文件不存在", "未打开 " + text + "：不是项目文件（.kol 或 .kolve）",
                  "未打开 " + folder + "：这是一个文件夹", "未打开 " + pipe + "：不是普通文件"}));
  EXPECT_EQ(reply_value(host::take_host_notices(app)), json::array());

  // The notice names the resolved path, so the relative "gone.kol" produces the same text as the
  // absolute path did above.
  host::on_second_instance(app, {"app", "gone.kol"}, dir.path.string());
  EXPECT_EQ(reply_value(host::take_host_notices(app)), json({"未打开 " + missing + "：文件不存在"}));
  host::hand_off_open_files(app, {good});
  EXPECT_EQ(app.count_of("kolve://notices"), 2u) << "nothing to tell sends nothing";
}

TEST(TakePendingOpenFiles, WithoutManagedStateIsAnError) {
  // Hides the inherited lookup so that no state is found, which must come back as an error result
  // and not as an empty list.
  struct Bare : RecordingApp {
    std::shared_ptr<void> state_of(std::type_index) const override { return nullptr; }
  } app;
  auto r = host::take_pending_open_files(app);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "internal");
  EXPECT_NE(r.error().message.find("state not managed"), std::string::npos);
}

TEST(MenuActions, TableIsExactAndCaseSensitive) {
  const std::pair<const char*, const char*> table[] = {
      {"new", "new"},
      {"open", "open"},
      {"save", "save"},
      {"export", "export"},
      {"about", "about"},
      {"website", "website"},
      {"check-update", "check-update"},
      {"help-usage", "help:usage"},
      {"help-terms", "help:terms"},
      {"help-privacy", "help:privacy"},
  };
  RecordingApp app;
  for (auto [id, payload] : table) {
    EXPECT_EQ(host::menu_action_payload(id), payload);
    host::emit_menu_action(app, id);
  }
  ASSERT_EQ(app.events.size(), 10u);
  // Events keep the table's order, so index 7 is the eighth row, where the id "help-usage" turns
  // into the payload "help:usage".
  EXPECT_EQ(app.events[7], (std::pair<std::string, json>{"menu-action", "help:usage"}));
  // Near misses: wrong case, a payload used as an id, a trailing space and an empty id. None has a
  // payload, and emitting them adds nothing to the ten events.
  for (const char* id : {"HELP-USAGE", "help:usage", "new ", ""}) {
    EXPECT_FALSE(host::menu_action_payload(id).has_value()) << id;
    host::emit_menu_action(app, id);
  }
  EXPECT_EQ(app.events.size(), 10u);
}

TEST(GeneratedContext, OneFramedMainWindow) {
  platform::Context ctx = host::generated_context(host::embedded_asset_table());
  EXPECT_EQ(ctx.config.product_name, "Kolve");
  EXPECT_EQ(ctx.config.version, "1.9.0");
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kolve");
  EXPECT_EQ(w.width, 1100);
  EXPECT_EQ(w.height, 720);
  EXPECT_TRUE(w.resizable && w.decorations);
  // 4096 bytes at four per pixel are 1024 pixels; index 3 is the alpha byte of the first one.
  EXPECT_EQ(ctx.icon.rgba.size(), 4096u);
  EXPECT_EQ(ctx.icon.rgba[3], 0);  // a transparent corner
  EXPECT_TRUE(ctx.assets->get("/index.html").has_value());
}

TEST(DialogFilters, ExtensionsMatchInAnyCase) {
  // Each letter becomes a bracket pair of both cases, while digits and inner dots stand as they
  // are. A leading dot is dropped so that the pattern does not get two.
  EXPECT_EQ(platform::extension_glob("kol"), "*.[kK][oO][lL]");
  EXPECT_EQ(platform::extension_glob(".Kolve"), "*.[kK][oO][lL][vV][eE]");
  EXPECT_EQ(platform::extension_glob("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(platform::extension_glob("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(platform::extension_glob("*"), "*");
  // A literal "[" would open a set in a glob, so it is wrapped as "[[]", a set holding just that
  // character.
  EXPECT_EQ(platform::extension_glob("a[b"), "*.[aA][[][bB]");
}

TEST(SingleInstance, HandOverMessage) {
  platform::SecondLaunch launch{{"app", "路径.kol", "x"}, "/home/u"};
  auto back = platform::decode_second_launch(platform::encode_second_launch(launch));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->args, launch.args);
  EXPECT_EQ(back->working_directory, "/home/u");
  // Rejected in turn: no text, an array in place of an object, args that are not a list, an
  // element that is not a string, and a missing folder.
  for (const char* bad : {"", "[]", R"({"args":"x","cwd":"/"})", R"({"args":[1],"cwd":"/"})", R"({"args":[]})"})
    EXPECT_FALSE(platform::decode_second_launch(bad).ok()) << bad;
}

TEST(SingleInstance, SecondAcquireForwardsToTheFirst) {
  TempDir dir;
  // The folder does not exist yet: acquire has to create it, and with access for its owner alone,
  // as the mode check below requires.
  std::string folder = (dir.path / "guard").string();
  std::unique_ptr<platform::SingleInstance> primary;
  auto first = platform::SingleInstance::acquire(folder, {{"app"}, "/"}, primary);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, platform::SingleInstance::Outcome::primary);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::optional<platform::SecondLaunch> got;
  primary->listen([&](platform::SecondLaunch l) { got = std::move(l); });
  std::optional<platform::Result<platform::SingleInstance::Outcome, std::string>> second;
  // The later launch needs its own thread, because this one must keep iterating the main context
  // for the first instance to receive the message.
  std::thread launcher([&] {
    std::unique_ptr<platform::SingleInstance> unused;
    second = platform::SingleInstance::acquire(folder, {{"app", "a.kol"}, "/work"}, unused);
  });
  // Iterates without blocking, for at least one second (500 rounds of 2 ms) before giving up.
  for (int i = 0; i < 500 && !got; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(2000);
  // Joining first makes it sound to read the result that the thread wrote without a lock.
  launcher.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->args, (std::vector<std::string>{"app", "a.kol"}));
  EXPECT_EQ(got->working_directory, "/work");
  ASSERT_TRUE(second.has_value() && second->ok());
  EXPECT_EQ(second->value(), platform::SingleInstance::Outcome::forwarded);
}

namespace {
// Returns a connected descriptor that the caller must close, or -1 when the connection fails.
int connect_to(const std::string& socket_path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True once the instance has closed its end (runs the main loop meanwhile;
// gives up after a generous while).
bool dropped(int fd) {
  for (int i = 0; i < 30000; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    pollfd p{fd, POLLIN, 0};
    // A closed peer also makes the socket readable, so poll alone cannot tell data from an end;
    // recv returning 0 is what marks the close. The 1 ms wait per round bounds the whole loop at
    // roughly 30 seconds.
    if (poll(&p, 1, 1) == 1) {
      char c;
      if (recv(fd, &c, 1, MSG_DONTWAIT) == 0) return true;
    }
  }
  return false;
}
}  // namespace

// A peer that sends nothing is dropped after the idle limit, and peers past
// the limit on their number as they are accepted; a launch is handed over
// again once the silent ones are gone.
TEST(SingleInstance, SilentPeersAreDroppedAndTheirNumberIsLimited) {
  TempDir dir;
  std::string folder = (dir.path / "guard").string();
  std::unique_ptr<platform::SingleInstance> primary;
  ASSERT_TRUE(platform::SingleInstance::acquire(folder, {{"app"}, "/"}, primary).ok());
  std::optional<platform::SecondLaunch> got;
  primary->listen([&](platform::SecondLaunch l) { got = std::move(l); }, {.seconds = 1, .peers = 2});
  const std::string socket_path = folder + "/instance.sock";

  // A connect on a Unix stream socket completes once it is queued on the listener, so all three
  // succeed before the main context runs. They are queued in this order, which makes the third the
  // one beyond the limit of two.
  int first = connect_to(socket_path), second = connect_to(socket_path), third = connect_to(socket_path);
  ASSERT_GE(first, 0);
  ASSERT_GE(third, 0);
  EXPECT_TRUE(dropped(third));  // past the number: closed as it is accepted
  EXPECT_TRUE(dropped(first));  // silent: closed after the idle limit
  EXPECT_TRUE(dropped(second));
  for (int fd : {first, second, third}) close(fd);

  std::thread launcher([&] {
    std::unique_ptr<platform::SingleInstance> unused;
    (void)platform::SingleInstance::acquire(folder, {{"app", "b.kol"}, "/w"}, unused);
  });
  for (int i = 0; i < 30000 && !got; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  launcher.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->args, (std::vector<std::string>{"app", "b.kol"}));
}

// While every slot of the instance is taken (a flood of connections), a
// second launch whose hand-over is dropped unread reports failure instead of
// ending as if its files had been handed on; once a slot is free it goes
// through.
TEST(SingleInstance, AHandOverThatIsNotAcceptedIsAFailure) {
  TempDir dir;
  std::string folder = (dir.path / "guard").string();
  std::unique_ptr<platform::SingleInstance> primary;
  ASSERT_TRUE(platform::SingleInstance::acquire(folder, {{"app"}, "/"}, primary).ok());
  std::vector<std::vector<std::string>> got;
  // The long idle limit keeps the silent connection from being dropped during the test, so the
  // single slot stays taken until the test itself closes it.
  primary->listen([&](platform::SecondLaunch l) { got.push_back(std::move(l.args)); }, {.seconds = 600, .peers = 1});
  const std::string socket_path = folder + "/instance.sock";
  int flood = connect_to(socket_path);  // holds the one slot, silent
  ASSERT_GE(flood, 0);

  // Runs one complete launch and returns its outcome. The atomic flag only ends the polling loop;
  // the outcome is read after the join, when the thread has surely written it.
  auto launch = [&](const char* file) {
    std::optional<platform::Result<platform::SingleInstance::Outcome, std::string>> outcome;
    std::atomic<bool> done{false};
    std::thread launcher([&] {
      std::unique_ptr<platform::SingleInstance> unused;
      outcome = platform::SingleInstance::acquire(folder, {{"app", file}, "/w"}, unused);
      done = true;
    });
    for (int i = 0; i < 60000 && !done; ++i) g_main_context_iteration(nullptr, FALSE), g_usleep(500);
    launcher.join();
    return *outcome;
  };
  auto refused = launch("a.kol");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("did not accept the hand-over"), std::string::npos) << refused.error();
  EXPECT_TRUE(got.empty());

  close(flood);
  auto accepted = launch("b.kol");
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  EXPECT_EQ(*accepted, platform::SingleInstance::Outcome::forwarded);
  // Exactly one delivery also shows that the refused "a.kol" did not arrive late.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::vector<std::string>{"app", "b.kol"}));
}

TEST(SingleInstance, RefusesAFolderOpenToOthers) {
  TempDir dir;
  fs::path open_folder = dir.path / "open";
  fs::create_directory(open_folder);
  // Sets the mode explicitly, since the one given by create_directory depends on the umask. With
  // 0755 others can read the folder, and acquire must refuse it.
  chmod(open_folder.c_str(), 0755);
  std::unique_ptr<platform::SingleInstance> primary;
  auto r = platform::SingleInstance::acquire(open_folder.string(), {{"app"}, "/"}, primary);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("open to other users"), std::string::npos);
}
