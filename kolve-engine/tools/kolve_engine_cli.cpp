// Test and benchmark driver: reads a Tree JSON from a file (or stdin when the
// path is "-" or absent) and prints the analysis result as JSON.
//
//   kolve_engine_cli [--max-nodes N] [FILE]
//
// Exit codes: 0 result printed; 1 the engine rejected the tree (the JSON
// array of errors, or the failure text as a JSON string, on stdout);
// 2 bad usage or the input could not be read.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "kolve/analyze.hpp"

namespace {

int usage() {
  std::cerr << "usage: kolve_engine_cli [--max-nodes N] [FILE|-]\n";
  return 2;
}

template <class T, class Write>
int print(const kolve::EngineResult<T>& result, Write write) {
  if (result.has_value()) {
    std::cout << write(result.value()) << '\n';
    return 0;
  }
  if (result.has_validation_errors()) {
    std::cout << kolve::write_engine_rejection(result.validation_errors()) << '\n';
  } else {
    std::cout << kolve::write_engine_rejection(result.failure()) << '\n';
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "-";
  kolve::EngineSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--max-nodes" && i + 1 < argc) {
      settings.max_bdd_nodes = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "-h" || arg == "--help" || (arg.size() > 1 && arg[0] == '-' && arg != "-")) {
      return usage();
    } else {
      path = arg;
    }
  }
  std::string text;
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "cannot open " << path << '\n';
      return 2;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  kolve::TreeReadResult read = kolve::read_tree_text(text);
  if (const auto* message = std::get_if<std::string>(&read)) {
    std::cerr << *message << '\n';
    return 2;
  }
  const kolve::Tree& tree = std::get<kolve::Tree>(read);
  return print(kolve::analyze_tree_engine(tree, settings),
               [](const kolve::TreeAnalysis& a) { return kolve::write_tree_analysis(a); });
}
