// The tree of a file named on a bench tool's command line.
#pragma once

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "kolve/model.hpp"

namespace kolve::bench {

// The tree in `path`; nullopt, with the reason on stderr, when the file holds none.
inline std::optional<Tree> read_tree_file(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  TreeReadResult read = read_tree_text(text.str());
  if (!std::holds_alternative<Tree>(read)) {
    std::cerr << "not a tree: " << std::get<std::string>(read) << "\n";
    return std::nullopt;
  }
  return std::get<Tree>(std::move(read));
}

}  // namespace kolve::bench
