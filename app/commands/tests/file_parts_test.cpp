#include <gtest/gtest.h>

#include <filesystem>

#include "argument_error.hpp"
#include "commands/file_commands.hpp"
#include "commands/file_parts.hpp"
#include "temp_folder.hpp"

namespace kolve::commands {
namespace {

using nlohmann::json;
using testing::get_bytes;
using testing::put_bytes;
using testing::TempFolder;

std::string text_of(const CommandResult& r) { return reply_value(r).get<std::string>(); }
std::uint64_t begun(const std::string& path) {
  CommandResult r = write_file_begin(path);
  EXPECT_TRUE(r.ok()) << reply_text(r);
  return reply_value(r).get<std::uint64_t>();
}
std::size_t entries(const TempFolder& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

TEST(FileParts, JoinsThePiecesAndReplacesTheFileOnlyAtTheFinish) {
  TempFolder dir;
  const std::string path = dir.file("book.xlsx");
  put_bytes(path, "old");
  auto id = begun(path);
  // "ABCDEF" and two bytes more, in pieces of whole base64 quads.
  ASSERT_TRUE(write_file_part(id, "QUJD").ok());
  ASSERT_TRUE(write_file_part(id, "").ok());
  ASSERT_TRUE(write_file_part(id, "REVG").ok());
  ASSERT_TRUE(write_file_part(id, "AP8=").ok());
  EXPECT_EQ(get_bytes(path), "old");
  EXPECT_EQ(entries(dir), 1u);  // nothing beside it while the pieces come
  ASSERT_TRUE(write_file_finish(id).ok());
  EXPECT_EQ(get_bytes(path), std::string("ABCDEF\x00\xff", 8));
  EXPECT_EQ(entries(dir), 1u);
  // The write is over: its id is known no more.
  EXPECT_EQ(text_of(write_file_finish(id)), unknown_part_write_text(id));
  EXPECT_EQ(text_of(write_file_part(id, "QQ==")), unknown_part_write_text(id));
}

TEST(FileParts, AFailureOrAnAbortLeavesTheOldFileAndNoTemporary) {
  TempFolder dir;
  const std::string path = dir.file("book.xlsx");
  put_bytes(path, "old");
  const std::size_t before = open_part_writes();

  // Bad base64 in a piece refuses the piece with the decoder's text and forgets the write.
  auto bad = begun(path);
  ASSERT_TRUE(write_file_part(bad, "QUJD").ok());
  EXPECT_EQ(argument_error(write_file_part(bad, "QQ")), "Invalid padding");
  EXPECT_EQ(text_of(write_file_finish(bad)), unknown_part_write_text(bad));

  auto aborted = begun(path);
  ASSERT_TRUE(write_file_part(aborted, "QUJD").ok());
  ASSERT_TRUE(write_file_abort(aborted).ok());
  ASSERT_TRUE(write_file_abort(aborted).ok());  // twice is harmless
  EXPECT_EQ(text_of(write_file_finish(aborted)), unknown_part_write_text(aborted));

  // A folder that is not there fails at the finish with the file layer's sentence.
  const std::string lost = dir.file("missing/book.xlsx");
  auto nowhere = begun(lost);
  ASSERT_TRUE(write_file_part(nowhere, "QUJD").ok());
  CommandResult r = write_file_finish(nowhere);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(text_of(r), "所在文件夹不存在，未能写入 " + lost);

  EXPECT_EQ(get_bytes(path), "old");
  EXPECT_EQ(entries(dir), 1u);
  EXPECT_EQ(open_part_writes(), before);
  EXPECT_EQ(text_of(write_file_begin(dir.file("a/../b.xlsx"))), kParentPathMessage);
}

TEST(FileParts, WritesThatAreNeverFinishedDoNotPileUp) {
  TempFolder dir;
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < kMaxOpenPartWrites + 2; ++i) ids.push_back(begun(dir.file("f" + std::to_string(i))));
  EXPECT_EQ(open_part_writes(), kMaxOpenPartWrites);
  // The oldest went; the newest still take pieces.
  EXPECT_EQ(text_of(write_file_part(ids[0], "QQ==")), unknown_part_write_text(ids[0]));
  EXPECT_EQ(text_of(write_file_part(ids[1], "QQ==")), unknown_part_write_text(ids[1]));
  ASSERT_TRUE(write_file_part(ids.back(), "QQ==").ok());
  ASSERT_TRUE(write_file_finish(ids.back()).ok());
  EXPECT_EQ(get_bytes(dir.file("f" + std::to_string(kMaxOpenPartWrites + 1))), "A");
  for (auto id : ids) write_file_abort(id);
  EXPECT_EQ(open_part_writes(), 0u);
}

TEST(FileParts, APartPastTheMemoryBoundForgetsItsWriteAndLeavesTheFile) {
  TempFolder dir;
  const std::string path = dir.file("book.xlsx");
  put_bytes(path, "old");
  // 3 MiB of zero bytes a part against a bound of 16 MiB: the sixth goes past it.
  const std::size_t bound = std::size_t{16} << 20;
  const std::string part((std::size_t{3} << 20) / 3 * 4, 'A');
  auto id = begun(path);
  std::size_t taken = 0;
  for (; taken < 10; ++taken) {
    CommandResult r = write_file_part(id, part, bound);
    if (!r.ok()) {
      EXPECT_EQ(text_of(r), "文件超过 16 MiB，未写入");
      break;
    }
  }
  EXPECT_EQ(taken, 5u);
  EXPECT_EQ(text_of(write_file_finish(id)), unknown_part_write_text(id));
  EXPECT_EQ(get_bytes(path), "old");
  // The memory went with it: a new write takes parts again.
  auto next = begun(path);
  EXPECT_TRUE(write_file_part(next, part, bound).ok());
  EXPECT_TRUE(write_file_abort(next).ok());
}

TEST(FileParts, ArgumentsAreDecodedInOrder) {
  TempFolder dir;
  EXPECT_EQ(argument_error(write_file_begin_command(json::object())),
            "invalid args `path` for command `write_file_begin`: command write_file_begin missing required key path");
  EXPECT_EQ(argument_error(write_file_part_command(json{{"id", "1"}, {"b64", 2}})),
            "invalid args `id` for command `write_file_part`: invalid type: string \"1\", expected u64");
  CommandResult begin = write_file_begin_command(json{{"path", dir.file("x.bin")}});
  ASSERT_TRUE(begin.ok());
  auto id = reply_value(begin).get<std::uint64_t>();
  EXPECT_EQ(argument_error(write_file_part_command(json{{"id", id}, {"b64", nullptr}})),
            "invalid args `b64` for command `write_file_part`: invalid type: null, expected a string");
  // A piece that cannot be read ends the write too.
  EXPECT_EQ(text_of(write_file_finish_command(json{{"id", id}})), unknown_part_write_text(id));
  EXPECT_EQ(argument_error(write_file_abort_command(json{{"id", -1}})),
            "invalid args `id` for command `write_file_abort`: invalid value: integer `-1`, expected u64");
}

}  // namespace
}  // namespace kolve::commands
