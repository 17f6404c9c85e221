#include "commands/file_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "commands/atomic_write.hpp"
#include "commands/base64_strict.hpp"
#include "commands/file_errors.hpp"
#include "commands/save_journal.hpp"
#include "commands/path_check.hpp"
#include "commands/utf8.hpp"

namespace kolve::commands {

CommandResult read_file(const std::string& path) {
  if (has_parent_component(path)) return err_text(kParentPathMessage);
  // Refused with a code the page decides on, the cause in the UI's words as
  // details, and the whole sentence as the message.
  auto refuse_coded = [&](const char* code, const std::string& cause) {
    return err(Error::coded(code, file_error_sentence(cause, FileAction::read, path), {{"cause", cause}}));
  };
  auto refuse = [&](int err) {
    const char* code = err == ENOENT ? codes::kFileMissing : err == EISDIR ? codes::kIsFolder : codes::kReadFailed;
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
    return S_ISDIR(st.st_mode) ? refuse(EISDIR) : refuse_coded(codes::kNotRegularFile, kNotRegularFileCause);
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) {
    ::close(fd);
    return refuse_coded(codes::kTooLarge, kFileTooLargeCause);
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
      return refuse_coded(codes::kTooLarge, kFileTooLargeCause);
    }
  }
  ::close(fd);
  if (!is_valid_utf8(bytes)) return refuse_coded(codes::kNotUtf8, kInvalidUtf8Cause);
  return json(std::move(bytes));
}

CommandResult write_file(const std::string& path, const std::string& contents) {
  if (has_parent_component(path)) return err_text(kParentPathMessage);
  if (auto fault = write_file_replacing(path, contents)) return err_text(fault->message);
  return json(nullptr);
}

CommandResult write_file_base64(const std::string& path, const std::string& b64) {
  if (has_parent_component(path)) return err_text(kParentPathMessage);
  auto decoded = decode_base64_strict(b64);
  // Text that is no strict base64 is the caller's fault, like any argument that does not fit.
  if (auto* fault = std::get_if<Base64Fault>(&decoded))
    return err(Error::coded(codes::kInvalidArguments, fault->message));
  if (auto fault = write_file_replacing(path, std::get<std::string>(decoded))) return err_text(fault->message);
  return json(nullptr);
}

CommandResult read_file_command(const nlohmann::json& args) {
  auto path = ArgReader("read_file", args).string("path");
  if (!path) return err(path.error());
  return read_file(*path);
}

CommandResult write_file_command(const nlohmann::json& args) {
  ArgReader in("write_file", args);
  auto path = in.string("path");
  if (!path) return err(path.error());
  auto contents = in.string("contents");
  if (!contents) return err(contents.error());
  return write_file(*path, *contents);
}

CommandResult write_file_base64_command(const nlohmann::json& args) {
  ArgReader in("write_file_base64", args);
  auto path = in.string("path");
  if (!path) return err(path.error());
  auto b64 = in.string("b64");
  if (!b64) return err(b64.error());
  return write_file_base64(*path, *b64);
}

CommandResult open_url_command(const nlohmann::json& args, const LinkLauncher& launch) {
  auto url = ArgReader("open_url", args).string("url");
  if (!url) return err(url.error());
  return open_url(*url, launch);
}

}  // namespace kolve::commands
