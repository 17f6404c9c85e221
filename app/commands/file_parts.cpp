/*
 * Collects a file that arrives as base64 pieces and writes it in one go at the end. Begin hands
 * out an id, each part is decoded and appended to that id's buffer, and finish takes the buffer
 * out of the list and writes it to disk; abort just drops it. All open writes live in one
 * process-wide list behind a single mutex, so calls may come from different threads. Pieces are
 * joined in the order they arrive, so the sender must keep them in sequence.
 */
#include "commands/file_parts.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "commands/atomic_write.hpp"
#include "commands/base64_strict.hpp"
#include "commands/file_commands.hpp"
#include "commands/path_check.hpp"

namespace kolve::commands {
namespace {

struct PartWrite {
  std::uint64_t id = 0;
  std::string path;
  std::string bytes;
};

// The member functions do not lock; callers hold `lock` for the call and for as long as they use a
// pointer from find().
struct OpenWrites {
  std::mutex lock;
  std::deque<PartWrite> writes;  // oldest first
  // Counts up and is never reset, so the id of a forgotten write cannot hit a later one.
  std::uint64_t next_id = 1;

  std::size_t held() const {
    std::size_t total = 0;
    for (const auto& w : writes) total += w.bytes.size();
    return total;
  }
  PartWrite* find(std::uint64_t id) {
    for (auto& w : writes)
      if (w.id == id) return &w;
    return nullptr;
  }
  // Moves the write out of the list, so the caller can go on with it after releasing the lock.
  std::optional<PartWrite> take(std::uint64_t id) {
    for (auto it = writes.begin(); it != writes.end(); ++it)
      if (it->id == id) {
        PartWrite w = std::move(*it);
        writes.erase(it);
        return w;
      }
    return std::nullopt;
  }
};

OpenWrites& open_writes() {
  static OpenWrites instance;
  return instance;
}

}  // namespace

std::string unknown_part_write_text(std::uint64_t id) {
  return "没有进行中的分段写入（编号 " + std::to_string(id) + "），文件未写入";
}

// Makes room before adding: with 8 writes open the oldest is dropped, leaving 7, and the new one
// is the eighth. The path is only checked for parent components here; other problems with it show
// up at the finish.
CommandResult write_file_begin(const std::string& path) {
  if (has_parent_component(path)) return err_text(kParentPathMessage);
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  while (open.writes.size() >= kMaxOpenPartWrites) open.writes.pop_front();
  const std::uint64_t id = open.next_id++;
  open.writes.push_back(PartWrite{id, path, {}});
  return json(id);
}

CommandResult write_file_part(std::uint64_t id, const std::string& b64, std::size_t bound) {
  // Decoded outside the lock: the pieces of other writes go on meanwhile.
  auto decoded = decode_base64_strict(b64);
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
    // The file could no longer be complete without this piece, so the whole write goes. An unknown
    // id is harmless here.
    open.take(id);
    return err(Error::coded(codes::kInvalidArguments, fault->message));
  }
  PartWrite* write = open.find(id);
  if (!write) return err_text(unknown_part_write_text(id));
  const auto& bytes = std::get<std::string>(decoded);
  // The sum runs over all open writes, not just this one: with 255 MiB held in total, a 2 MiB
  // piece is refused under the 256 MiB bound, and only the write it belongs to is forgotten.
  // Reaching the bound exactly is allowed.
  if (open.held() + bytes.size() > bound) {
    open.take(id);
    return err_text("文件超过 " + std::to_string(bound >> 20) + " MiB，未写入");
  }
  write->bytes += bytes;
  return json(nullptr);
}

CommandResult write_file_finish(std::uint64_t id) {
  std::optional<PartWrite> write;
  {
    // The lock covers only the removal, so slow disk work does not block other writes. As the
    // entry is already gone, a failed finish cannot be repeated; the sender has to begin again.
    auto& open = open_writes();
    std::lock_guard guard(open.lock);
    write = open.take(id);
  }
  if (!write) return err_text(unknown_part_write_text(id));
  if (auto fault = write_file_replacing(write->path, write->bytes)) return err_text(fault->message);
  return json(nullptr);
}

// Answers null for an unknown id too, so aborting twice or after a finish is no error.
CommandResult write_file_abort(std::uint64_t id) {
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  open.take(id);
  return json(nullptr);
}

std::size_t open_part_writes() {
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  return open.writes.size();
}

CommandResult write_file_begin_command(const nlohmann::json& args) {
  auto path = ArgReader("write_file_begin", args).string("path");
  if (!path) return err(path.error());
  return write_file_begin(*path);
}

CommandResult write_file_part_command(const nlohmann::json& args) {
  ArgReader in("write_file_part", args);
  auto id = in.count("id");
  if (!id) return err(id.error());
  auto b64 = in.string("b64");
  if (!b64) {
    // The id is known but its piece is unusable, so the write is dropped as for bad base64.
    write_file_abort(*id);
    return err(b64.error());
  }
  return write_file_part(*id, *b64);
}

CommandResult write_file_finish_command(const nlohmann::json& args) {
  auto id = ArgReader("write_file_finish", args).count("id");
  if (!id) return err(id.error());
  return write_file_finish(*id);
}

CommandResult write_file_abort_command(const nlohmann::json& args) {
  auto id = ArgReader("write_file_abort", args).count("id");
  if (!id) return err(id.error());
  return write_file_abort(*id);
}

}  // namespace kolve::commands
