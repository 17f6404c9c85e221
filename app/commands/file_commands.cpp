#include "commands/file_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "commands/arguments.hpp"
#include "commands/atomic_write.hpp"
#include "commands/base64_strict.hpp"
#include "commands/file_errors.hpp"
#include "commands/save_journal.hpp"
#include "commands/path_check.hpp"
#include "commands/utf8.hpp"

namespace kolve::commands {

Reply read_file(const std::string& path) {
  if (has_parent_component(path)) return Reply::reject_text(kParentPathMessage);
  // Refused with a code the page decides on, the cause in the UI's words as
  // details, and the whole sentence as the message.
  auto refuse_coded = [&](const char* code, const std::string& cause) {
    return Reply::reject_coded(code, file_error_sentence(cause, FileAction::read, path), {{"cause", cause}});
  };
  auto refuse = [&](int err) {
    const char* code = err == ENOENT ? kReadMissingCode : err == EISDIR ? kReadFolderCode : kReadSystemCode;
    return refuse_coded(code, file_error_cause(err, FileAction::read));
  };
  // A save that died part-way is settled before its file is read.
  recover_interrupted_saves();
  // Opened without waiting: a FIFO or device named like a project must not
  // hold the caller until a writer appears; only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return refuse(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return refuse(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? refuse(EISDIR) : refuse_coded(kReadNotRegularCode, kNotRegularFileCause);
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
    ::close(fd);
    return refuse_coded(kReadTooLargeCode, kFileTooLargeCause);
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return refuse(err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxReadBytes) {  // grew while being read
      ::close(fd);
      return refuse_coded(kReadTooLargeCode, kFileTooLargeCause);
    }
  }
  ::close(fd);
  if (!is_valid_utf8(bytes)) return refuse_coded(kReadNotUtf8Code, kInvalidUtf8Cause);
  return Reply::resolve(std::move(bytes));
}

Reply write_file(const std::string& path, const std::string& contents) {
  if (has_parent_component(path)) return Reply::reject_text(kParentPathMessage);
  if (auto fault = write_file_replacing(path, contents)) return Reply::reject_text(fault->message);
  return Reply::resolve(nullptr);
}

Reply write_file_base64(const std::string& path, const std::string& b64) {
  if (has_parent_component(path)) return Reply::reject_text(kParentPathMessage);
  auto decoded = decode_base64_strict(b64);
  if (auto* fault = std::get_if<Base64Fault>(&decoded)) return Reply::reject_text(fault->message);
  if (auto fault = write_file_replacing(path, std::get<std::string>(decoded)))
    return Reply::reject_text(fault->message);
  return Reply::resolve(nullptr);
}

Reply read_file_command(const nlohmann::json& args) {
  auto path = decode_string(args, "read_file", "path");
  if (failed(path)) return Reply::reject_text(error_text(path));
  return read_file(value_of(path));
}

Reply write_file_command(const nlohmann::json& args) {
  auto path = decode_string(args, "write_file", "path");
  if (failed(path)) return Reply::reject_text(error_text(path));
  auto contents = decode_string(args, "write_file", "contents");
  if (failed(contents)) return Reply::reject_text(error_text(contents));
  return write_file(value_of(path), value_of(contents));
}

Reply write_file_base64_command(const nlohmann::json& args) {
  auto path = decode_string(args, "write_file_base64", "path");
  if (failed(path)) return Reply::reject_text(error_text(path));
  auto b64 = decode_string(args, "write_file_base64", "b64");
  if (failed(b64)) return Reply::reject_text(error_text(b64));
  return write_file_base64(value_of(path), value_of(b64));
}

Reply open_url_command(const nlohmann::json& args, const LinkLauncher& launch) {
  auto url = decode_string(args, "open_url", "url");
  if (failed(url)) return Reply::reject_text(error_text(url));
  return open_url(value_of(url), launch);
}

}  // namespace kolve::commands
