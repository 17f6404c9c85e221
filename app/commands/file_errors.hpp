#pragma once
// The sentences with which the file commands refuse: the cause in the UI's
// words, then what was not done and the path ("磁盘空间不足，未能写入 /a/b.kol").
#include <string>

namespace kolve::commands {

enum class FileAction { read, write };

// Why a write was refused; callers decide on the code, the UI shows the
// message.
enum class FileFaultCode {
  system,            // the system refused (error_number says why)
  not_regular_file,  // the target is a FIFO, device, ...
  untrusted_link,    // a symbolic link on the way is not the user's own
  busy,              // another save holds the file
  no_journal,        // the old content could not be backed up first
};

struct FileFault {
  FileFaultCode code = FileFaultCode::system;
  int error_number = 0;
  std::string message;
};

FileFault file_fault(int error_number, FileAction action, const std::string& path);
FileFault file_fault(FileFaultCode code, const std::string& cause, FileAction action, const std::string& path);

// The cause of a system error number, in a few words ("磁盘空间不足").
std::string file_error_cause(int error_number, FileAction action);

// "<cause>，未能读取 <path>" or "<cause>，未能写入 <path>".
std::string file_error_sentence(const std::string& cause, FileAction action, const std::string& path);
std::string file_error_text(int error_number, FileAction action, const std::string& path);

// Causes that are not system errors.
inline constexpr const char* kNotRegularFileCause = "不是普通文件";
inline constexpr const char* kFileTooLargeCause = "文件超过 32 MiB";
inline constexpr const char* kInvalidUtf8Cause = "文件不是 UTF-8 文本";
inline constexpr const char* kBusyCause = "另一个保存正在写入这个文件";

}  // namespace kolve::commands
