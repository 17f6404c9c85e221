// Test helper: prints the Tree JSON object of a reference tree (Open-PSA MEF
// XML of ../shared/fixtures/aralia), for suites outside C++.
//   kolve_fixture_tree FILE.xml
#include <iostream>

#include "aralia_tree.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kolve_fixture_tree FILE.xml\n";
    return 2;
  }
  auto tree = kolve::commands::testing::read_aralia_tree(argv[1]);
  if (!tree) {
    std::cerr << "kolve_fixture_tree: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::cout << tree->dump() << '\n';
  return 0;
}
