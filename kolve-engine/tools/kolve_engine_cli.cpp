// Test and benchmark driver: reads a Tree JSON from a file (or stdin when the
// path is "-" or absent) and prints the result of one engine entry as JSON:
// the tree analysis (default), the unreliability curve with N intervals
// (--curve N) or the derivation view (--process).
//
//   kolve_engine_cli [--max-nodes N] [--max-steps N] [--curve N | --process] [FILE]
//
// Exit codes: 0 result printed; 1 the engine rejected the tree (the JSON
// array of errors, or the failure text as a JSON string, on stdout);
// 2 bad usage, the input could not be read or the output not written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "kolve/analyze.hpp"
#include "kolve/process.hpp"
#include "process_memory.hpp"

namespace {

int usage() {
  std::cerr << "usage: kolve_engine_cli [--max-nodes N] [--max-steps N] [--curve N | --process] [FILE|-]\n";
  return 2;
}

void put_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void put_line(std::string_view text) {
  put_text(text);
  std::fputc('\n', stdout);
}

// Prints the result and ends the process: the result (millions of ids for
// large trees) goes back to the system at once instead of being freed piece
// by piece.
template <class T, class Write>
[[noreturn]] void print_and_exit(const kolve::EngineResult<T>& result, Write write) {
  int code = 0;
  if (result.has_value()) {
    write(result.value());
    std::fputc('\n', stdout);
  } else {
    code = 1;
    put_line(result.has_validation_errors() ? kolve::write_engine_rejection(result.validation_errors())
                                            : kolve::write_engine_rejection(result.failure()));
  }
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  std::_Exit(written ? code : 2);
}

}  // namespace

int main(int argc, char** argv) {
  put_heap_on_huge_pages();
  std::string path = "-";
  kolve::EngineSettings settings;
  enum class Entry { Tree, Curve, Process } entry = Entry::Tree;
  std::uint64_t num_points = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--max-nodes" && i + 1 < argc) {
      settings.max_bdd_nodes = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-steps" && i + 1 < argc) {
      settings.max_bdd_steps = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--curve" && i + 1 < argc && entry == Entry::Tree) {
      entry = Entry::Curve;
      num_points = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--process" && entry == Entry::Tree) {
      entry = Entry::Process;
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
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
      std::cerr << "cannot open " << path << '\n';
      return 2;
    }
    // Sized once from the file's length where it has one (not a pipe).
    if (std::fseek(in, 0, SEEK_END) == 0) {
      const long length = std::ftell(in);
      if (length > 0) text.reserve(static_cast<std::size_t>(length));
      std::rewind(in);
    }
    char chunk[1 << 16];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
      std::cerr << "cannot read " << path << '\n';
      return 2;
    }
  }
  kolve::TreeReadResult read = kolve::read_tree_text(text);
  if (const auto* message = std::get_if<std::string>(&read)) {
    std::cerr << *message << '\n';
    return 2;
  }
  const kolve::Tree& tree = std::get<kolve::Tree>(read);
  if (entry == Entry::Curve)
    print_and_exit(kolve::analyze_curve_engine(tree, num_points, settings),
                   [](const std::vector<kolve::CurvePoint>& p) { put_text(kolve::write_curve_points(p)); });
  if (entry == Entry::Process)
    print_and_exit(kolve::analyze_process_engine(tree, settings),
                   [](const kolve::ProcessView& v) { put_text(kolve::write_process_view(v)); });
  print_and_exit(kolve::analyze_tree_engine(tree, settings),
                 [](const kolve::TreeAnalysis& a) { kolve::write_tree_analysis(a, put_text); });
}
