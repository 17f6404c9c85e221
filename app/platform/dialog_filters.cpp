/*
 * Builds file-dialog glob patterns letter by letter and supplies the text for a dialog that failed
 * to open.
 */
#include "platform/dialog_filters.hpp"

namespace kolve::platform {

std::string extension_glob(std::string_view ext) {
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  // A lone "." is empty by now and so matches every file too.
  if (ext.empty() || ext == "*") return "*";
  std::string glob = "*.";
  for (char c : ext) {
    bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      glob += '[';
      // ASCII cases lie 32 apart, so "7z" becomes "*.7[zZ]".
      glob += static_cast<char>(lower ? c : c + 32);
      glob += static_cast<char>(lower ? c - 32 : c);
      glob += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

std::string dialog_not_shown_text() { return "文件对话框未能打开，请重试"; }

}  // namespace kolve::platform
