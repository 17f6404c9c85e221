/*
 * Scans a path's text once for a ".." component, without touching the file system.
 */
#include "commands/path_check.hpp"

namespace kolve::commands {

bool has_parent_component(std::string_view path) {
  const bool verbatim = path.starts_with("\\\\?\\");
  auto is_separator = [&](char c) { return c == '\\' || (!verbatim && c == '/'); };
  size_t start = 0;
  // i reaches path.size() so that a last component with no separator after it, as in "a/..", is
  // compared too.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || is_separator(path[i])) {
      if (path.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace kolve::commands
