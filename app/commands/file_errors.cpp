/*
 * Turns the failure of a file read or write into the text the user sees. A system error number
 * becomes a short cause, the cause is joined with the action and the path into a sentence, and the
 * FileFault builders pack that sentence with a code callers can branch on.
 */
#include "commands/file_errors.hpp"

#include <cerrno>
#include <system_error>

namespace kolve::commands {

std::string file_error_cause(int error_number, FileAction action) {
  const bool reading = action == FileAction::read;
  switch (error_number) {
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EACCES:
    case EPERM: return reading ? "没有读取权限" : "没有写入权限";
    case EROFS: return "磁盘是只读的";
    // A write may create its file, so here ENOENT can only mean a missing folder, while for a read
    // it means the file itself.
    case ENOENT: return reading ? "文件不存在" : "所在文件夹不存在";
    case ENOTDIR: return "路径中有一级不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EFBIG: return "文件超过了系统允许的大小";
    case ENAMETOOLONG: return "路径过长";
    case ELOOP: return "符号链接层数过多";
    case EIO: return "磁盘读写出错";
    case EBUSY:
    case ETXTBSY: return "文件正被占用";
    case EMFILE:
    case ENFILE: return "打开的文件过多";
    case ENOMEM: return "内存不足";
    default: return "系统错误（" + std::system_category().message(error_number) + "）";
  }
}

std::string file_error_sentence(const std::string& cause, FileAction action, const std::string& path) {
  return cause + (action == FileAction::read ? "，未能读取 " : "，未能写入 ") + path;
}

std::string file_error_text(int error_number, FileAction action, const std::string& path) {
  return file_error_sentence(file_error_cause(error_number, action), action, path);
}

FileFault file_fault(int error_number, FileAction action, const std::string& path) {
  return {FileFaultCode::system, error_number, file_error_text(error_number, action, path)};
}

// For causes without an errno: error_number stays 0, so callers must look at the code.
FileFault file_fault(FileFaultCode code, const std::string& cause, FileAction action, const std::string& path) {
  return {code, 0, file_error_sentence(cause, action, path)};
}

}  // namespace kolve::commands
