// Writes a seeded random static tree as Open-PSA MEF XML (for the SCRAM
// comparison; mef_to_tree turns it into the engine's JSON).
//   gen_tree SEED EVENTS GATES MAX_INPUTS
#include <iostream>
#include <string>

#include "mef_writer.hpp"
#include "random_trees.hpp"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: gen_tree SEED EVENTS GATES MAX_INPUTS\n";
    return 2;
  }
  kolve::testing::RandomTreeShape shape;
  shape.events = std::stoi(argv[2]);
  shape.gates = std::stoi(argv[3]);
  shape.max_inputs = std::stoi(argv[4]);
  shape.houses = 0;
  shape.repeated_inputs = false;
  std::cout << kolve::testing::mef_of(kolve::testing::random_static_tree(std::stoull(argv[1]), shape));
  return 0;
}
