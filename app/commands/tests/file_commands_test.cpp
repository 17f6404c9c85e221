/*
 * Exercises the file and link commands through real files in a temporary folder and a fake link
 * launcher. The file tests prepare bytes on disk, run a read or a write, then check both the reply
 * and what the disk holds afterwards, since a refused write must also leave the old bytes. The
 * plain functions take typed values, while the `_command` variants take a JSON object and add
 * argument decoding in front. Refused reads reply with an object, refused writes and parent paths
 * with a bare sentence.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "argument_error.hpp"
#include "commands/file_commands.hpp"
#include "temp_folder.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;
using testing::get_bytes;
using testing::put_bytes;
using testing::TempFolder;

// Works only for replies holding a JSON string: `get` throws on the null of a successful write and
// on the object of a read refusal.
std::string text_of(const CommandResult& r) { return reply_value(r).get<std::string>(); }

// A read refusal: its code, the cause as details and the whole sentence.
json refusal(const std::string& code, const std::string& cause, const std::string& path) {
  // The cause stands both at the start of the message and alone in the details. Callers compare
  // whole objects with ==, so a missing or additional key fails as well.
  return {{"code", code}, {"message", cause + "，未能读取 " + path}, {"details", {{"cause", cause}}}};
}

TEST(ReadFile, ReturnsTheTextUnchanged) {
  TempFolder dir;
  const std::string bom = "\xEF\xBB\xBF{\"a\":1}\r\n\u4e2d\u6587\r\n";
  put_bytes(dir.file("x.kol"), bom);
  CommandResult r = read_file(dir.file("x.kol"));
  ASSERT_TRUE(r.ok()) << reply_text(r);
  EXPECT_EQ(text_of(r), bom);  // the byte-order mark stays as U+FEFF
  EXPECT_TRUE(text_of(r).starts_with("\uFEFF"));

  put_bytes(dir.file("empty"), "");
  EXPECT_EQ(reply_text(read_file(dir.file("empty"))), "\"\"");
  // The explicit length 3 is needed: built from the literal alone, the string would end at the NUL
  // and hold just "a".
  put_bytes(dir.file("nul"), std::string("a\0b", 3));
  EXPECT_EQ(text_of(read_file(dir.file("nul"))), std::string("a\0b", 3));
}

// Only a whole component ".." is a parent step; three dots inside a name, or two before an
// extension, are not.
TEST(ReadFile, NamesWithDotsAreOrdinary) {
  TempFolder dir;
  std::filesystem::create_directory(dir.path() / "my...files");
  put_bytes(dir.file("my...files/x..kol"), "ok");
  EXPECT_EQ(text_of(read_file(dir.file("my...files/x..kol"))), "ok");
}

TEST(ReadFile, Rejections) {
  TempFolder dir;
  // Folder `a` does not exist, yet the reply is the parent message, not "missing": the path text
  // decides first. The next line shows that a backslash also separates components.
  EXPECT_EQ(text_of(read_file(dir.file("a/../b"))), kParentPathMessage);
  EXPECT_EQ(text_of(read_file("..\\x.kol")), kParentPathMessage);
  EXPECT_EQ(reply_value(read_file(dir.file("missing.kol"))),
            refusal("file_missing", "文件不存在", dir.file("missing.kol")));
  EXPECT_EQ(reply_value(read_file(dir.path().string())), refusal("is_folder", "这是一个文件夹", dir.path().string()));
  // In UTF-8, 0xE9 opens a three-byte sequence, so at the end of the file it is invalid. The same
  // file then serves as a path level that is not a folder.
  put_bytes(dir.file("latin1.txt"), "caf\xe9");
  // any other system error: the code says only that the read failed
  EXPECT_EQ(reply_value(read_file(dir.file("latin1.txt/x.kol"))),
            refusal("read_failed", "路径中有一级不是文件夹", dir.file("latin1.txt/x.kol")));
  EXPECT_EQ(reply_value(read_file(dir.file("latin1.txt"))),
            refusal("not_utf8", "文件不是 UTF-8 文本", dir.file("latin1.txt")));
}

// Only regular files are read: a FIFO named like a project answers at once
// instead of waiting for a writer, and so does a device; a file past the cap
// (sparse here) is refused before anything is read.
TEST(ReadFile, TakesRegularFilesUpToTheCap) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.kol").c_str(), 0600), 0);
  EXPECT_EQ(reply_value(read_file(dir.file("pipe.kol"))),
            refusal("not_regular_file", "不是普通文件", dir.file("pipe.kol")));
  EXPECT_EQ(reply_value(read_file("/dev/zero")), refusal("not_regular_file", "不是普通文件", "/dev/zero"));

  put_bytes(dir.file("huge.kol"), "");
  // One byte past the cap is the smallest size that must be refused.
  std::filesystem::resize_file(dir.file("huge.kol"), kMaxReadBytes + 1);
  EXPECT_EQ(reply_value(read_file(dir.file("huge.kol"))),
            refusal("too_large", "文件超过 32 MiB", dir.file("huge.kol")));
  // The type that counts is that of the link's target, while the refusal names the link as it was
  // given.
  std::filesystem::create_symlink(dir.file("pipe.kol"), dir.file("link.kol"));
  EXPECT_EQ(reply_value(read_file(dir.file("link.kol"))),
            refusal("not_regular_file", "不是普通文件", dir.file("link.kol")));
}

TEST(WriteFile, CreatesReplacesAndEmpties) {
  TempFolder dir;
  const std::string path = dir.file("out.kol");
  ASSERT_TRUE(write_file(path, "\u4e2d\r\nline").ok());
  EXPECT_EQ(get_bytes(path), "\u4e2d\r\nline");  // no BOM, line ends as given
  // Shorter than the 9 bytes before it (3 for the character, 2 for the line end, 4 for "line"), so
  // a leftover tail would show.
  ASSERT_TRUE(write_file(path, "second").ok());
  EXPECT_EQ(get_bytes(path), "second");
  CommandResult r = write_file(path, "");
  EXPECT_EQ(reply_text(r), "null");
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFile, KeepsPermissionsAndFollowsLinks) {
  TempFolder dir;
  const std::string path = dir.file("script.sh");
  put_bytes(path, "old");
  ::chmod(path.c_str(), 0750);
  ASSERT_TRUE(write_file(path, "new").ok());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits plus setuid, setgid and sticky, and drops the file type
  // that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // The link's target is relative, so it resolves against the link's folder and not the working
  // directory. Renaming a new file over the link itself would turn it into a regular file and
  // leave script.sh old.
  std::filesystem::create_symlink("script.sh", dir.path() / "link.sh");
  ASSERT_TRUE(write_file(dir.file("link.sh"), "via link").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.sh"));
  EXPECT_EQ(get_bytes(path), "via link");
}

TEST(WriteFile, HardLinksStayTogether) {
  TempFolder dir;
  put_bytes(dir.file("a.kol"), "old");
  std::filesystem::create_hard_link(dir.path() / "a.kol", dir.path() / "b.kol");
  ASSERT_TRUE(write_file(dir.file("a.kol"), "new").ok());
  EXPECT_EQ(get_bytes(dir.file("b.kol")), "new");
  // A rename would give a.kol a new inode: b.kol would keep "old" and the count would drop to 1.
  // Content must therefore be written into the existing inode.
  EXPECT_EQ(std::filesystem::hard_link_count(dir.path() / "a.kol"), 2u);
}

TEST(WriteFile, MissingFolderFailsAndCreatesNothing) {
  TempFolder dir;
  CommandResult r = write_file(dir.file("no/such/out.kol"), "x");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(text_of(r), "所在文件夹不存在，未能写入 " + dir.file("no/such/out.kol"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
}

TEST(WriteFile, ParentComponentTouchesNothing) {
  TempFolder dir;
  put_bytes(dir.file("keep"), "old");
  // Folder `x` does not exist, but shortening the path as text would lead to `keep`; its unchanged
  // content shows that this did not happen.
  EXPECT_EQ(text_of(write_file(dir.path().string() + "/x/../keep", "new")), kParentPathMessage);
  EXPECT_EQ(get_bytes(dir.file("keep")), "old");
}

TEST(WriteFile, FailedWriteLeavesTheOldContent) {
  TempFolder dir;
  const std::string path = dir.file("doc.kol");
  put_bytes(path, "old content");
  // A folder in the way of the target: the write fails, nothing changes.
  CommandResult r = write_file(dir.path().string(), "x");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(text_of(r), "这是一个文件夹，未能写入 " + dir.path().string());

  // A read-only target is refused as an in-place write would be.
  ::chmod(path.c_str(), 0444);
  // Root passes permission checks regardless of the mode, so the refusal can be expected only for
  // other users.
  if (::geteuid() != 0) {
    CommandResult denied = write_file(path, "new");
    EXPECT_FALSE(denied.ok());
    EXPECT_EQ(text_of(denied), "没有写入权限，未能写入 " + path);
  }
  EXPECT_EQ(get_bytes(path), "old content");
}

TEST(WriteFile, WriteFailingPartWayLeavesTheOldFileWhole) {
  // A file-size limit makes the write fail after the first bytes; the target
  // still holds its old content and no temporary file remains.
  TempFolder dir;
  const std::string path = dir.file("big.kol");
  put_bytes(path, "old content");
  // The limit is set in a child because it holds for the whole process, and an unprivileged
  // process cannot raise a lowered hard limit again.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit in bytes: of the 100000 asked for, at most 4096 fit. With SIGXFSZ
    // ignored, the write returns an error instead of the signal killing the child.
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CommandResult r = write_file(path, std::string(100000, 'x'));
    // The verdict travels as exit status, since a failed expectation in the child would not reach
    // the parent. `_exit` skips destructors, so the child's copy of `dir` is not torn down while
    // the parent still needs the folder.
    _exit(!r.ok() && text_of(r) == "文件超过了系统允许的大小，未能写入 " + path ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(get_bytes(path), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFileBase64, DecodesStrictlyBeforeTouchingTheFile) {
  TempFolder dir;
  const std::string path = dir.file("img.png");
  put_bytes(path, "old");
  EXPECT_EQ(argument_error(write_file_base64(path, "QQ")), "Invalid padding");
  EXPECT_EQ(argument_error(write_file_base64(path, "QQ=")), "Invalid padding");
  // Q is 010000 and R is 010001: eight bits make 'A' and the remaining 0001 must be zero, so R
  // (code 82) is refused. "QQ==" leaves 0000 and passes.
  EXPECT_EQ(argument_error(write_file_base64(path, "QR==")), "Invalid last symbol 82, offset 1.");
  EXPECT_EQ(argument_error(write_file_base64(path, "QU\nJD")), "Invalid symbol 10, offset 2.");
  EXPECT_EQ(get_bytes(path), "old");

  ASSERT_TRUE(write_file_base64(path, "QQ==").ok());
  EXPECT_EQ(get_bytes(path), "A");
  ASSERT_TRUE(write_file_base64(path, "").ok());
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // The sextets 0, 15 and 60 give the bytes 00 and FF plus two zero bits, covering a NUL and a
  // byte that is not UTF-8.
  ASSERT_TRUE(write_file_base64(dir.file("new.bin"), "AP8=").ok());
  EXPECT_EQ(get_bytes(dir.file("new.bin")), std::string("\x00\xff", 2));
  EXPECT_EQ(text_of(write_file_base64(dir.file("a/../b"), "QQ==")), kParentPathMessage);
}

TEST(FileCommands, ArgumentsAreDecodedInOrder) {
  TempFolder dir;
  const std::string path = dir.file("kept.kol");
  put_bytes(path, "untouched");

  CommandResult r = write_file_command(json{{"path", path}});
  EXPECT_EQ(argument_error(r),
            "invalid args `contents` for command `write_file`: command write_file missing required "
            "key contents");
  EXPECT_EQ(get_bytes(path), "untouched");

  // Both values have the wrong type, but only the first argument decoded is reported.
  r = write_file_command(json{{"path", 7}, {"contents", 8}});  // path first
  EXPECT_EQ(argument_error(r),
            "invalid args `path` for command `write_file`: invalid type: integer `7`, expected a string");
  // An explicit null counts as a wrong type, not as a missing key.
  r = write_file_base64_command(json{{"path", path}, {"b64", nullptr}});
  EXPECT_EQ(argument_error(r),
            "invalid args `b64` for command `write_file_base64`: invalid type: null, expected a string");
  r = read_file_command(json::object());
  EXPECT_EQ(argument_error(r),
            "invalid args `path` for command `read_file`: command read_file missing required key path");

  // Unknown keys are ignored in both commands.
  ASSERT_TRUE(write_file_command(json{{"path", path}, {"contents", "new"}, {"extra", true}}).ok());
  EXPECT_EQ(text_of(read_file_command(json{{"path", path}, {"other", 1}})), "new");
  EXPECT_EQ(get_bytes(path), "new");
}

TEST(OpenUrl, TrimsChecksAndHandsOnOneArgument) {
  std::vector<std::string> launched;
  LinkLauncher record = [&](const std::string& link) {
    launched.push_back(link);
    return true;
  };
  // Outer blanks go, the inner one stays, and the link reaches the launcher as one string rather
  // than split at the blank.
  EXPECT_EQ(reply_text(open_url("  https://example.com/a b  ", record)), "null");
  // U+3000, the ideographic space, is trimmed along with tab and line end.
  EXPECT_EQ(reply_text(open_url("\u3000\thttp://x\r\n", record)), "null");
  EXPECT_EQ(reply_text(open_url("mailto:", record)), "null");
  EXPECT_EQ(launched, (std::vector<std::string>{"https://example.com/a b", "http://x", "mailto:"}));

  // The prefix match is case-sensitive and starts at the first character after trimming. U+200B is
  // not trimmed as white space, so it stays in front and spoils the match.
  for (const char* refused : {"ftp://x", "javascript:alert(1)", "Https://x", "HTTP://x", "", "   ", "file:///etc",
                              "xhttp://x", "\u200bhttps://x"}) {
    CommandResult r = open_url(refused, record);
    EXPECT_FALSE(r.ok()) << refused;
    EXPECT_EQ(text_of(r), kUnsupportedLinkMessage);
  }
  // Still the three accepted links: no refused one reached the launcher.
  EXPECT_EQ(launched.size(), 3u);
}

TEST(OpenUrl, FailureToStartIsIgnored) {
  EXPECT_EQ(reply_text(open_url("https://x", [](const std::string&) -> bool { return false; })), "null");
  // The explicit return type is needed, as a lambda that only throws would deduce void and not fit
  // the launcher. The exception must be swallowed just like a false result.
  EXPECT_EQ(reply_text(open_url("https://x", [](const std::string&) -> bool { throw std::runtime_error("no"); })),
            "null");
  EXPECT_EQ(argument_error(open_url_command(json{{"url", 1}})),
            "invalid args `url` for command `open_url`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace kolve::commands
