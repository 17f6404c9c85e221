#pragma once
// A binary file sent in parts: the page hands a large file over in pieces of
// base64, one call each, so that no single message holds the page or the
// main thread for long.
//
//   write_file_begin {path}        -> the write's id (a number)
//   write_file_part  {id, b64}     -> null; the piece is decoded and kept
//   write_file_finish {id}         -> null once the file is written whole
//   write_file_abort {id}          -> null; the pieces are dropped
//
// The pieces are held in memory until the finish, which writes the file as
// write_file_base64 does (write_file_replacing: a new file renamed over the
// old one, so a write that fails leaves the old file as it was). Nothing
// touches the disk before the finish: an aborted or abandoned write, or a
// program that ends half-way, leaves the old file and no temporary. Every
// call decodes its arguments first; any failure forgets the write.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"

namespace kolve::commands {

// Writes begun and neither finished nor aborted at once, at most; beginning
// one more forgets the oldest (a page that went away never finishes its own).
inline constexpr std::size_t kMaxOpenPartWrites = 8;

// The bytes all open writes together may hold; a part past it forgets its
// write (a page that keeps sending cannot take the host's memory).
inline constexpr std::size_t kMaxPartWriteBytes = std::size_t{256} << 20;

// The refusal of a part, finish or abort of a write that is not open.
std::string unknown_part_write_text(std::uint64_t id);

CommandResult write_file_begin(const std::string& path);
CommandResult write_file_part(std::uint64_t id, const std::string& b64, std::size_t bound = kMaxPartWriteBytes);
// Writes the file; may run on any thread.
CommandResult write_file_finish(std::uint64_t id);
CommandResult write_file_abort(std::uint64_t id);
// How many writes are open (for tests).
std::size_t open_part_writes();

CommandResult write_file_begin_command(const nlohmann::json& args);
CommandResult write_file_part_command(const nlohmann::json& args);
CommandResult write_file_finish_command(const nlohmann::json& args);
CommandResult write_file_abort_command(const nlohmann::json& args);

}  // namespace kolve::commands
