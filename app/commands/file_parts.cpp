#include "commands/file_parts.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "commands/arguments.hpp"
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

struct OpenWrites {
  std::mutex lock;
  std::deque<PartWrite> writes;  // oldest first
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

Reply write_file_begin(const std::string& path) {
  if (has_parent_component(path)) return Reply::reject_text(kParentPathMessage);
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  while (open.writes.size() >= kMaxOpenPartWrites) open.writes.pop_front();
  const std::uint64_t id = open.next_id++;
  open.writes.push_back(PartWrite{id, path, {}});
  return Reply::resolve(id);
}

Reply write_file_part(std::uint64_t id, const std::string& b64, std::size_t bound) {
  // Decoded outside the lock: the pieces of other writes go on meanwhile.
  auto decoded = decode_base64_strict(b64);
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
    open.take(id);
    return Reply::reject_text(fault->message);
  }
  PartWrite* write = open.find(id);
  if (!write) return Reply::reject_text(unknown_part_write_text(id));
  const auto& bytes = std::get<std::string>(decoded);
  if (open.held() + bytes.size() > bound) {
    open.take(id);
    return Reply::reject_text("文件超过 " + std::to_string(bound >> 20) + " MiB，未写入");
  }
  write->bytes += bytes;
  return Reply::resolve(nullptr);
}

Reply write_file_finish(std::uint64_t id) {
  std::optional<PartWrite> write;
  {
    auto& open = open_writes();
    std::lock_guard guard(open.lock);
    write = open.take(id);
  }
  if (!write) return Reply::reject_text(unknown_part_write_text(id));
  if (auto fault = write_file_replacing(write->path, write->bytes)) return Reply::reject_text(fault->message);
  return Reply::resolve(nullptr);
}

Reply write_file_abort(std::uint64_t id) {
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  open.take(id);
  return Reply::resolve(nullptr);
}

std::size_t open_part_writes() {
  auto& open = open_writes();
  std::lock_guard guard(open.lock);
  return open.writes.size();
}

Reply write_file_begin_command(const nlohmann::json& args) {
  auto path = decode_string(args, "write_file_begin", "path");
  if (failed(path)) return Reply::reject_text(error_text(path));
  return write_file_begin(value_of(path));
}

Reply write_file_part_command(const nlohmann::json& args) {
  auto id = decode_count(args, "write_file_part", "id");
  if (failed(id)) return Reply::reject_text(error_text(id));
  auto b64 = decode_string(args, "write_file_part", "b64");
  if (failed(b64)) {
    write_file_abort(value_of(id));
    return Reply::reject_text(error_text(b64));
  }
  return write_file_part(value_of(id), value_of(b64));
}

Reply write_file_finish_command(const nlohmann::json& args) {
  auto id = decode_count(args, "write_file_finish", "id");
  if (failed(id)) return Reply::reject_text(error_text(id));
  return write_file_finish(value_of(id));
}

Reply write_file_abort_command(const nlohmann::json& args) {
  auto id = decode_count(args, "write_file_abort", "id");
  if (failed(id)) return Reply::reject_text(error_text(id));
  return write_file_abort(value_of(id));
}

}  // namespace kolve::commands
