// What the next start does with the journal of an in-place save that died:
// it mends only the save's own cut file, keeps the journal while the file is
// away, and puts the old content beside anything else standing there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/file_commands.hpp"
#include "commands/file_io.hpp"
#include "commands/save_journal.hpp"
#include "in_child.hpp"
#include "temp_folder.hpp"
#include "throwaway_user.hpp"

namespace kolve::commands {
namespace {

namespace fs = std::filesystem;
using testing::get_bytes;
using testing::in_child;
using testing::put_bytes;
using testing::TempFolder;
using Outcome = SaveRecovery::Outcome;

const std::string kOld = std::string(2 << 20, 'o') + "old end";
const std::string kNew = std::string(3 << 20, 'n') + "new end";

void die_after_first_chunk(SaveStep step) {
  if (step == SaveStep::in_place_chunk_written) _exit(0);
}

// A project with a second hard link (so it is saved in place) whose save of
// kNew died after its first chunk, leaving it cut; its journal in `cache`.
struct CutSave {
  TempFolder dir;
  std::string folder, target, cache;
  explicit CutSave(mode_t folder_mode = 0755) {
    ::chmod(dir.path().c_str(), 0755);
    folder = dir.file("project");
    fs::create_directory(folder);
    ::chmod(folder.c_str(), folder_mode);
    target = folder + "/泵站.kol";
    put_bytes(target, kOld);
    fs::create_hard_link(target, folder + "/second-name.kol");
    cache = dir.file("cache");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    pid_t child = ::fork();
    if (child == 0) {
      set_save_step_hook(die_after_first_chunk);
      (void)write_file(target, kNew);
      _exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    cut = get_bytes(target);
  }
  ~CutSave() { ::unsetenv("XDG_CACHE_HOME"); }
  size_t journals() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(save_journal_folder())) n += e.path().extension() == ".journal";
    return n;
  }
  std::string journal() const {
    for (const auto& e : fs::directory_iterator(save_journal_folder()))
      if (e.path().extension() == ".journal") return e.path().string();
    return {};
  }
  std::string cut;
};

TEST(JournalRecovery, ACutFileIsMendedAndTheUserIsTold) {
  CutSave save;
  ASSERT_NE(save.cut, kOld);
  ASSERT_NE(save.cut, kNew);
  const auto done = recover_interrupted_saves();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, Outcome::mended);
  EXPECT_EQ(get_bytes(save.target), kOld);
  EXPECT_EQ(save_recovery_text(done[0]), "已从中断的保存中恢复 " + save.target + "（恢复为保存前的内容）");
  EXPECT_EQ(save.journals(), 0u);
  EXPECT_TRUE(recover_interrupted_saves().empty()) << "told once";
}

TEST(JournalRecovery, AJournalWaitsWhileItsFolderIsAwayAndMendsOnceItIsBack) {
  CutSave save;
  const std::string away = save.dir.file("project-renamed");
  fs::rename(save.folder, away);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const auto done = recover_interrupted_saves();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, Outcome::file_missing);
    EXPECT_EQ(save.journals(), 1u) << "the only whole copy stays";
    EXPECT_EQ(get_bytes(done[0].copy), kOld) << "a copy the user can open: " << done[0].copy;
    const std::string told = save_recovery_text(done[0]);
    EXPECT_NE(told.find(save.target), std::string::npos) << told;
    EXPECT_NE(told.find(done[0].copy), std::string::npos) << told;
  }
  // Nor does a file command in the meantime drop it.
  EXPECT_FALSE(read_file(save.target).ok());
  EXPECT_EQ(save.journals(), 1u);

  fs::rename(away, save.folder);
  const auto done = recover_interrupted_saves();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, Outcome::mended);
  EXPECT_EQ(get_bytes(save.target), kOld);
  EXPECT_EQ(save.journals(), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(save_journal_folder()), fs::directory_iterator()), 0)
      << "the kept copy goes with its journal";
}

// What the user put back with cp (the same inode, content of their choice)
// is never overwritten: only a file made of the save's old and new bytes is.
TEST(JournalRecovery, ContentPutBackByTheUserIsLeftAndTheOldGoesBeside) {
  struct Case {
    const char* what;
    std::string put_back;
    Outcome outcome;
  };
  const Case cases[] = {
      {"another version", std::string(2 << 20, 'o') + "edited elsewhere", Outcome::copy_beside},
      {"a short file", "{\"version\":1}", Outcome::copy_beside},
      {"the old content itself", kOld, Outcome::nothing_to_do},
      {"the new content whole", kNew, Outcome::nothing_to_do},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutSave save;
    {
      std::ofstream out(save.target, std::ios::binary | std::ios::trunc);  // what cp does
      out << c.put_back;
    }
    const auto done = recover_interrupted_saves();
    EXPECT_EQ(get_bytes(save.target), c.put_back);
    EXPECT_EQ(save.journals(), 0u);
    if (c.outcome == Outcome::nothing_to_do) {
      EXPECT_TRUE(done.empty());
      continue;
    }
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, c.outcome);
    EXPECT_EQ(done[0].copy, save.folder + "/泵站.recovered.kol");
    EXPECT_EQ(get_bytes(done[0].copy), kOld);
    struct stat st {};
    ASSERT_EQ(::stat(done[0].copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "closed to others";
    EXPECT_NE(save_recovery_text(done[0]).find(done[0].copy), std::string::npos);
  }
}

// The file removed and its inode given to another user's new file: that
// file is not written, whatever it holds.
TEST(JournalRecovery, AnotherUsersFileOnTheReusedInodeIsNeverWritten) {
  KOLVE_THROWAWAY_USER(other);
  CutSave save(01777);
  const std::string journal = save.journal();
  ASSERT_FALSE(journal.empty());
  fs::remove(save.target);
  fs::remove(save.folder + "/second-name.kol");
  // The other user's file holds what the cut save could have left, so only
  // the owner tells it apart.
  const std::string theirs = kNew.substr(0, 1 << 20) + kOld.substr(1 << 20);
  pid_t child = ::fork();
  if (child == 0) {
    if (!other.become()) _exit(2);
    std::ofstream(save.target, std::ios::binary) << theirs;
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat st {};
  ASSERT_EQ(::stat(save.target.c_str(), &st), 0);
  ASSERT_EQ(st.st_uid, other.uid());
  // Whether the kernel gave the same inode is chance: the journal is made to
  // name the new file's, as it would after a reuse.
  std::string text = get_bytes(journal);
  const size_t end = text.find('\n');
  nlohmann::json header = nlohmann::json::parse(text.substr(0, end));
  header["dev"] = static_cast<unsigned long long>(st.st_dev);
  header["ino"] = static_cast<unsigned long long>(st.st_ino);
  put_bytes(journal, header.dump() + text.substr(end));

  const auto done = recover_interrupted_saves();
  EXPECT_EQ(get_bytes(save.target), theirs);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].outcome, Outcome::copy_beside);
  EXPECT_EQ(get_bytes(done[0].copy), kOld);
  ASSERT_EQ(::stat(done[0].copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// Without HOME the journals have no folder in /tmp: the user's own home from
// the password database, or, where that cannot be made, no in-place save.
TEST(JournalRecovery, WithoutHomeNoJournalGoesToASharedFolder) {
  KOLVE_THROWAWAY_USER(other);  // its home does not exist
  TempFolder dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string target = dir.file("linked.kol");
  put_bytes(target, "old");
  ::chmod(target.c_str(), 0666);
  fs::create_hard_link(target, dir.file("also.kol"));
  const std::string text = in_child([&]() -> std::string {
    if (!other.become()) return "could not become the other user";
    ::unsetenv("HOME");
    ::unsetenv("XDG_CACHE_HOME");
    const CommandResult r = write_file(target, "new");
    return save_journal_folder() + "\n" + (r.ok() ? std::string("ok") : reply_value(r).get<std::string>());
  });
  const std::string folder = text.substr(0, text.find('\n')), said = text.substr(text.find('\n') + 1);
  EXPECT_EQ(folder.rfind("/tmp", 0), std::string::npos) << folder;
  EXPECT_EQ(folder.rfind("/home/kolvet", 0), 0u) << "the user's own home: " << folder;
  EXPECT_NE(said.find("未能先在"), std::string::npos) << said;
  EXPECT_NE(said.find(target), std::string::npos) << said;
  EXPECT_EQ(get_bytes(target), "old");
}

}  // namespace
}  // namespace kolve::commands
