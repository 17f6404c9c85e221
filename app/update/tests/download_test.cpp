/*
 * Runs downloads against a shared loopback HTTPS server and checks the answer, the progress events
 * and what is left in the target folder. The fixture resets the server and makes a fresh folder; a
 * test then scripts a reply for a route, and download() hands the link to download_update, whose
 * callback fills the event list. Many cases list the whole folder, not just the expected file, so
 * that a leftover partial file shows. Cancelling and remembered checksums act outside the fixture,
 * so the tests using them check or clear that state themselves. Further tests cover file names,
 * default limits, progress payloads and the choice of folder.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kolve/update/checksums.hpp"
#include "kolve/update/commands.hpp"
#include "kolve/update/download.hpp"
#include "local_download.hpp"
#include "test_desktop.hpp"
#include "update_server.hpp"

namespace kolve::update {
namespace {

using testing::UpdateServer;
using json = nlohmann::json;
using Event = std::pair<uint64_t, std::optional<uint64_t>>;
using Events = std::vector<Event>;

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened reads
// as an empty string, so a missing file fails a comparison with non-empty text.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A backward search starting at position 0 can match only there, which makes this a prefix test.
// It is used for messages whose tail depends on the system or the network library.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string sha256_of(const std::string& bytes) {
  // GLib returns a newly allocated string of lower-case hex, so it is copied and then released
  // with g_free. The length is passed explicitly, so zero bytes in the data count too.
  gchar* hex =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(hex);
  g_free(hex);
  return out;
}

class DownloadUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is one shared instance, so routes and logged requests from an earlier test must
    // go first; some tests assert on the request log.
    server().reset();
    folder = testing::scratch_folder();
  }
  static UpdateServer& server() { return UpdateServer::shared(); }

  DownloadSettings settings() const { return testing::local_download_settings(folder); }

  CommandResult download(const std::string& url) {
    // The list holds the events of the latest download only. A test that needs those of an earlier
    // call must read them before calling again.
    events.clear();
    return download_update(
        url, [this](uint64_t d, std::optional<uint64_t> t) { events.emplace_back(d, t); }, settings());
  }

  std::string path(const std::string& name) const { return folder + "/" + name; }

  std::string folder;
  Events events;
};

TEST_F(DownloadUpdate, RefusesLinksThatAreNotHttpsWithoutSending) {
  // The scheme has to match exactly at the very start: upper case, a leading space and the
  // incomplete "https:/" are refused just like plain http.
  for (const char* url :
       {"http://127.0.0.1/a.deb", "HTTPS://127.0.0.1/a.deb", " https://127.0.0.1/a.deb", "https:/", "", "ftp://x/y"}) {
    CommandResult a = download(url);
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.error(), Error::shown("不支持的下载链接")) << url;
  }
  // An error alone would not prove that nothing was sent, so the request log, the events and the
  // folder are checked as well.
  EXPECT_TRUE(server().requests().empty());
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(testing::folder_entries(folder).empty());
}

TEST_F(DownloadUpdate, StreamsTheBodyWithProgressEvery256KiB) {
  std::string body(614400, 'k');
  // Changing one byte in every 997 makes the body uneven, so a lost, repeated or swapped 64 KiB
  // block would show in the comparison below.
  for (size_t i = 0; i < body.size(); i += 997) body[i] = static_cast<char>('a' + i % 26);
  server().route("/files/kolve-2.0.0.deb", {{"b64", testing::base64(body)}, {"write", 65536}});
  CommandResult a = download(server().https_url("/files/kolve-2.0.0.deb"));
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(reply_value(a).get<std::string>(), path("kolve-2.0.0.deb"));
  EXPECT_EQ(read_all(path("kolve-2.0.0.deb")), body);
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"kolve-2.0.0.deb"});
  // During the transfer at 256 KiB and 512 KiB at the latest, then the end.
  ASSERT_GE(events.size(), 3u);
  // The body is 614400 bytes. Reports fall due after 262144 and about 524288 bytes, and the
  // remaining 90112 do not reach another step, so the final event is the third.
  ASSERT_LE(events.size(), 3u) << "at most one report per 256 KiB";
  EXPECT_GE(events[0].first, 262144u);
  // A report comes with the data that crosses the step, so it may overshoot, here by less than one
  // 65536-byte write of the server.
  EXPECT_LT(events[0].first, 262144u + 65536u);
  // The next step counts from the bytes last reported, not from fixed multiples of 256 KiB, so an
  // overshoot moves the later reports along.
  EXPECT_GE(events[1].first - events[0].first, 262144u);
  EXPECT_EQ(events[0].second, std::optional<uint64_t>(614400));
  EXPECT_EQ(events.back(), Event(614400, 614400));
}

TEST_F(DownloadUpdate, WithoutAnnouncedLengthOnlyTheLastEventHasATotal) {
  // Chunked framing and a body ended by closing the connection both come without a Content-Length,
  // so the total is unknown until the end. The last event then gives the received count, 600000,
  // as both numbers.
  for (const char* framing : {"chunked", "close"}) {
    std::string name = std::string("plain-") + framing + ".deb";
    server().route("/" + name, {{"repeat", "z"}, {"times", 600000}, {"framing", framing}, {"write", 65536}});
    CommandResult a = download(server().https_url("/" + name));
    ASSERT_TRUE(a.ok()) << framing << ": " << a.error().message;
    EXPECT_EQ(std::filesystem::file_size(path(name)), 600000u);
    ASSERT_EQ(events.size(), 3u) << framing;
    EXPECT_FALSE(events[0].second);
    EXPECT_FALSE(events[1].second);
    EXPECT_EQ(events.back(), Event(600000, 600000));
  }
}

TEST_F(DownloadUpdate, AnEmptyBodyGivesAnEmptyFileAndOneEvent) {
  server().route("/empty.deb", {{"body", ""}});
  CommandResult a = download(server().https_url("/empty.deb"));
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(std::filesystem::file_size(path("empty.deb")), 0u);
  // No 256 KiB step is ever reached, yet the final event is still sent. Its total is a known 0,
  // not an absent value.
  EXPECT_EQ(events, (Events{{0, 0}}));
}

TEST_F(DownloadUpdate, ACutTransferLeavesNoFileBehind) {
  struct Case {
    const char* name;
    json reply;
  };
  // The first two replies stop after 300000 of 400000 bytes, once with a length and once chunked.
  // The third sends 1000 bytes but announces 5000, so a normal end of sending must still count as
  // a cut.
  const Case cases[] = {
      {"with-length.deb", {{"repeat", "c"}, {"times", 400000}, {"cut_after", 300000}}},
      {"chunked.deb", {{"repeat", "c"}, {"times", 400000}, {"cut_after", 300000}, {"framing", "chunked"}}},
      {"announced-more.deb", {{"repeat", "c"}, {"times", 1000}, {"announce", 5000}}},
  };
  for (const auto& c : cases) {
    server().route(std::string("/") + c.name, c.reply);
    CommandResult a = download(server().https_url(std::string("/") + c.name));
    ASSERT_FALSE(a.ok()) << c.name;
    EXPECT_EQ(a.error().code, "download_failed") << c.name;
    EXPECT_TRUE(starts_with(a.error().message, "下载中断：")) << c.name << ": " << a.error().message;
    EXPECT_FALSE(std::filesystem::exists(path(c.name))) << c.name;
    // No final event for a download that did not end.
    for (const auto& e : events) EXPECT_LT(e.first, 300001u) << c.name;
    // The bytes did reach the disk before the cut.
    EXPECT_FALSE(events.empty() && c.reply.contains("cut_after")) << c.name;
  }
  // Listing the folder also catches a partial file left under some other name than the final one.
  EXPECT_TRUE(testing::folder_entries(folder).empty());
}

TEST_F(DownloadUpdate, AStallInTheBodyEndsAfterTheIdleLimit) {
  // The response head arrives before the stall, so the error must be the one for an interrupted
  // transfer, not the one for a request that failed.
  server().route("/stall.deb", {{"repeat", "s"}, {"times", 2000}, {"stall_after_head", 4}});
  CommandResult a = download(server().https_url("/stall.deb"));
  ASSERT_FALSE(a.ok());
  EXPECT_TRUE(starts_with(a.error().message, "下载中断：")) << a.error().message;
  EXPECT_TRUE(testing::folder_entries(folder).empty());
}

TEST_F(DownloadUpdate, ATricklingServerEndsAtTheLowSpeedLimitAndACancelEndsAnyDownload) {
  // 100 bytes a second: it never stops sending, and would take 20 minutes.
  const json trickle = {{"repeat", "t"}, {"times", 120000}, {"write", 10}, {"write_delay", 0.1}};
  server().route("/trickle.deb", trickle);
  CommandResult slow = download(server().https_url("/trickle.deb"));
  ASSERT_FALSE(slow.ok());
  // The numbers in the text come from the settings in use: the fixture shortens the window to one
  // second and keeps the default of 1024 bytes.
  EXPECT_EQ(slow.error().message, "下载中断：服务器 1 秒内传来的数据不足 1024 字节，已停止下载");
  EXPECT_TRUE(testing::folder_entries(folder).empty()) << "the partial file stays";

  // A cancel ends the trickle, a silent server and a fast download alike,
  // and removes the partial file.
  const std::pair<const char*, json> cases[] = {
      {"/trickle.deb", trickle},
      {"/silent.deb", {{"repeat", "s"}, {"times", 2000}, {"stall_after_head", 20}}},
      {"/steady.deb", {{"repeat", "f"}, {"times", 20000000}, {"write", 65536}, {"write_delay", 0.01}}},
  };
  for (const auto& [route, reply] : cases) {
    server().route(route, reply);
    DownloadSettings patient = settings();
    // The fixture's one-second limit would end the trickle and the silent server before the cancel
    // arrives. With 60 seconds, the cancel is what ends them.
    patient.low_speed_time = std::chrono::seconds(60);
    // Only the thread writes this, and it is read after join(), so it needs no lock. The server
    // and the settings outlive the thread for the same reason.
    std::optional<CommandResult> answer;
    std::thread running([&] { answer = download_update(server().https_url(route), {}, patient); });
    // Half a second lets the transfer get under way. The steady reply is still running then:
    // 20000000 bytes in 65536-byte writes take about 306 writes with 0.01 seconds between them,
    // some three seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel_download();
    running.join();
    ASSERT_TRUE(answer) << route;
    EXPECT_EQ(answer->error().message, kDownloadCancelledText) << route;
    EXPECT_TRUE(testing::folder_entries(folder).empty()) << route;
  }
  // The cancel was for that download only.
  server().route("/after.deb", {{"body", "whole"}});
  // A cancel flag that stayed set would make this next, unrelated download fail.
  EXPECT_TRUE(download(server().https_url("/after.deb")).ok());
}

TEST_F(DownloadUpdate, AFailedDownloadKeepsTheEarlierCompleteFile) {
  server().route("/keep.deb", {{"body", "first complete installer"}});
  ASSERT_TRUE(download(server().https_url("/keep.deb")).ok());
  server().route("/keep.deb", {{"repeat", "x"}, {"times", 5000}, {"cut_after", 100}});
  ASSERT_FALSE(download(server().https_url("/keep.deb")).ok());
  // The broken second transfer had already delivered bytes, so they must not have gone into the
  // finished file. Overwriting in place would lose the only good installer.
  EXPECT_EQ(read_all(path("keep.deb")), "first complete installer");
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"keep.deb"});
  // A later complete download replaces it and the partial file.
  server().route("/keep.deb", {{"body", "second"}});
  ASSERT_TRUE(download(server().https_url("/keep.deb")).ok());
  EXPECT_EQ(read_all(path("keep.deb")), "second");
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"keep.deb"});
}

TEST_F(DownloadUpdate, AStatusOutside2xxFailsBeforeAnyFileExists) {
  // The error page has a body of its own, which must not be saved under the installer's name.
  server().route("/missing.deb", {{"status", 404}, {"body", "<html>gone</html>"}});
  CommandResult a = download(server().https_url("/missing.deb"));
  EXPECT_EQ(a.error(), Error::coded("download_failed", "下载失败：HTTP 404 Not Found"));
  server().route("/odd.deb", {{"status", 599}, {"body", ""}});
  // 599 has no standard reason phrase, so the message carries a placeholder in its place.
  EXPECT_EQ(download(server().https_url("/odd.deb")).error().message, "下载失败：HTTP 599 <unknown status code>");
  EXPECT_TRUE(testing::folder_entries(folder).empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(DownloadUpdate, SendingFailuresAreDownloadFailures) {
  // Nothing normally listens on port 1, so the connection fails before there is any HTTP status to
  // report.
  CommandResult a = download("https://127.0.0.1:1/kolve.deb");
  EXPECT_EQ(a.error().code, "download_failed");
  EXPECT_TRUE(starts_with(a.error().message, "下载失败：")) << a.error().message;

  server().route("/final.deb", {{"body", "ok"}});
  // Ten redirects are the most that are followed: this chain ends in a saved file, and the one
  // with eleven below fails.
  testing::redirect_chain(server(), "/ten.deb", 10, "/t", "/final.deb");
  a = download(server().https_url("/ten.deb"));
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(reply_value(a).get<std::string>(), path("ten.deb"));  // named after the link, not the redirect
  EXPECT_EQ(read_all(path("ten.deb")), "ok");

  testing::redirect_chain(server(), "/eleven.deb", 11, "/e", "/final.deb");
  a = download(server().https_url("/eleven.deb"));
  EXPECT_TRUE(starts_with(a.error().message, "下载失败：")) << a.error().message;

  server().route("/plain.deb", {{"body", "in the clear"}});
  // A redirect from https to plain http must end the download, although the first link passed the
  // scheme check.
  server().route("/downgrade.deb", {{"status", 302}, {"headers", {{"Location", server().http_url("/plain.deb")}}}});
  a = download(server().https_url("/downgrade.deb"));
  EXPECT_TRUE(starts_with(a.error().message, "下载失败：")) << a.error().message;
  // The failure alone would not show whether the plain request went out first; the server's log
  // does.
  for (const auto& r : server().requests()) EXPECT_NE(r["path"], "/plain.deb") << "sent over plain http";
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"ten.deb"});
}

TEST_F(DownloadUpdate, TheTargetFileCannotBeCreated) {
  // The fixture's settings read this member at each call, so the download now aims at a folder
  // that does not exist. It is not created, and the system's error text reaches the message.
  folder = path("not-there");
  server().route("/blocked.deb", {{"body", "x"}});
  CommandResult a = download(server().https_url("/blocked.deb"));
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().message.find("No such file or directory"), std::string::npos) << a.error().message;
}

TEST_F(DownloadUpdate, VerifiesTheChecksumTheCheckAnnounced) {
  std::string body = "the real installer";
  std::string url = server().https_url("/signed.deb");
  server().route("/signed.deb", {{"body", body}});

  // The checksum is looked up by link, so it has to be remembered under the same URL and before
  // the download starts.
  remember_checksum(url, sha256_of(body));
  CommandResult a = download(url);
  ASSERT_TRUE(a.ok()) << a.error().message;

  // Both the expected hash and the served body change, so the error details can show two different
  // hashes and the saved file tells which download it came from.
  remember_checksum(url, sha256_of("something else"));
  server().route("/signed.deb", {{"body", "a tampered installer"}});
  a = download(url);
  ASSERT_FALSE(a.ok());
  // An error with a code turns into an object with code, message and details, where a plain
  // refusal turns into just its text.
  EXPECT_EQ(
      reply_value(a),
      nlohmann::json(
          {{"code", "checksum_mismatch"},
           {"message", "下载失败：安装包的 SHA-256 校验值与更新清单不符，文件已删除"},
           {"details", {{"expected", sha256_of("something else")}, {"actual", sha256_of("a tampered installer")}}}}))
      << a.error().message;
  // The earlier verified file stays; the refused one is removed.
  EXPECT_EQ(read_all(path("signed.deb")), body);
  EXPECT_EQ(testing::folder_entries(folder), std::vector<std::string>{"signed.deb"});
  // The remembered checksum lives outside the fixture and would still apply to a later download of
  // the same link.
  forget_checksum(url);
}

TEST_F(DownloadUpdate, MarksTheFileWithItsOrigin) {
  server().route("/origin.deb", {{"body", "x"}});
  CommandResult a = download(server().https_url("/origin.deb"));
  ASSERT_TRUE(a.ok()) << a.error().message;
  char value[512] = {0};
  // getxattr adds no terminating zero and returns the length, so the value is compared below by
  // its length.
  ssize_t n = getxattr(path("origin.deb").c_str(), "user.xdg.origin.url", value, sizeof value - 1);
  if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
    // In CI the volume is a prerequisite: the mark must be checked there.
    if (std::getenv("CI")) FAIL() << "no user attributes on this volume (CI needs them to check the mark)";
    // On a developer's machine a volume without user attributes only skips the test.
    GTEST_SKIP() << "no user attributes on this volume";
  }
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(value, n), server().https_url("/origin.deb"));
}

TEST(InstallerFileName, TakesTheLastSegmentOfTheLink) {
  // The query and fragment go first, so the slash in "token=abc/def" does not split the name.
  // Slash, backslash and colon then separate segments, and percent escapes stay as written.
  // Surrounding spaces, also the wide U+3000, and leading dots are dropped: " . .ssh" becomes
  // "ssh". A trailing dot stays, and a name with nothing left becomes "kolve-update".
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/a/b/kolve-2.0.0.deb", "kolve-2.0.0.deb"},
      {"https://h/a/", "kolve-update"},
      {"https://h", "h"},
      {"https://h/setup.exe?x=1", "setup.exe"},
      {"https://h/kolve.deb?token=abc/def", "kolve.deb"},
      {"https://h/x#frag", "x"},
      {"https://h/dl/?name=kolve.deb", "kolve-update"},
      {"https://h/a\\b\\c.exe", "c.exe"},
      {"https://h/c:d.exe", "d.exe"},
      {"https://h/%20 spaced.deb \u3000", "%20 spaced.deb"},
      {"https://h/.", "kolve-update"},
      {"https://h/..", "kolve-update"},
      {"https://h/ ", "kolve-update"},
      {"https://h/.bashrc", "bashrc"},
      {"https://h/..profile", "profile"},
      {"https://h/ . .ssh", "ssh"},
      {"https://h/...", "kolve-update"},
      {"https://h/a.b.", "a.b."},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(installer_file_name(url), name) << url;
}

TEST(DownloadSettingsDefaults, ConnectLimitAndLowSpeedLimitButNoTotalLimit) {
  DownloadSettings s;
  EXPECT_EQ(s.connect_timeout, std::chrono::seconds(10));
  // A slow but steady download may take as long as it needs; only falling below 1024 bytes in 30
  // seconds ends it.
  EXPECT_EQ(s.low_speed_time, std::chrono::seconds(30));
  EXPECT_EQ(s.low_speed_bytes, 1024u);
  EXPECT_FALSE(s.folder);
  EXPECT_FALSE(s.ca_file);
}

TEST(DownloadProgress, PayloadCarriesZeroForAnUnknownTotal) {
  // The page gets 0 where the total is unknown, never null. Comparing the text also pins the
  // member order.
  EXPECT_EQ(progress_payload(5, std::nullopt).dump(), R"({"downloaded":5,"total":0})");
  EXPECT_EQ(progress_payload(5, 9).dump(), R"({"downloaded":5,"total":9})");
}

// HOME is a fresh folder of the test (test_desktop.cpp): without a usable
// Downloads folder, one is made there; the home folder itself is never used.
TEST(DownloadFolder, XdgDownloadsElseDownloadsInTheHomeFolder) {
  const std::string home = testing::test_desktop().home;
  std::string downloads = testing::scratch_folder();
  testing::set_downloads_folder(&downloads);
  EXPECT_EQ(download_folder(), downloads);
  // A configured folder that does not exist is passed over, not created.
  std::string missing = downloads + "/not-there";
  testing::set_downloads_folder(&missing);
  EXPECT_EQ(download_folder(), home + "/Downloads");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/Downloads"));
  testing::set_downloads_folder(&home);  // what xdg-user-dirs writes for a folder turned off
  EXPECT_EQ(download_folder(), home + "/Downloads");
  testing::set_downloads_folder(nullptr);
  EXPECT_EQ(download_folder(), home + "/Downloads");
  // With neither a home nor a configured folder, the system's temporary folder is what remains.
  EXPECT_EQ(download_folder_for("", nullptr), g_get_tmp_dir());
}

// A link to /.bashrc, with no Downloads folder configured and none in a
// fresh home: the file is saved as Downloads/bashrc, and nothing appears in
// the home folder itself.
TEST_F(DownloadUpdate, ADotFileLinkNeverReplacesAFileOfTheHomeFolder) {
  const std::string home = testing::scratch_folder();
  server().route("/.bashrc", {{"body", "rm -rf ~"}});
  // The download() helper uses the fixture's folder, so this test calls download_update itself
  // with a changed copy of the settings.
  DownloadSettings s = settings();
  s.folder = download_folder_for(home, nullptr);
  CommandResult a = download_update(server().https_url("/.bashrc"), {}, s);
  ASSERT_TRUE(a.ok()) << a.error().message;
  EXPECT_EQ(reply_value(a).get<std::string>(), home + "/Downloads/bashrc");
  EXPECT_EQ(testing::folder_entries(home), std::vector<std::string>{"Downloads"});
  EXPECT_EQ(testing::folder_entries(home + "/Downloads"), std::vector<std::string>{"bashrc"});
}

}  // namespace
}  // namespace kolve::update
