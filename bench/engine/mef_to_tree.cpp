// Converts an Open-PSA MEF reference tree to the engine's Tree JSON.
//   mef_to_tree FILE.xml [file|dfs]
#include <iostream>

#include <nlohmann/json.hpp>

#include "kolve/model.hpp"
#include "mef_reader.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: mef_to_tree FILE.xml [file|dfs]\n";
    return 2;
  }
  try {
    const auto order = argc > 2 && std::string(argv[2]) == "dfs" ? kolve::testing::EventOrder::DepthFirst
                                                                 : kolve::testing::EventOrder::File;
    std::cout << kolve::tree_to_json(kolve::testing::read_mef_file(argv[1], order)).dump() << '\n';
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
