// Test-side reader of Galileo dynamic-fault-tree text (the reference trees in
// ../shared/fixtures/dft) into Tree values.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "kolve/model.hpp"

namespace kolve::testing {

// Statements end with ';'. Supported: toplevel; and, or, vot<K>, <K>of<N>,
// pand, seq, fdep, wsp/spare (each standby keeps its own dorm), csp (standby
// dormancy 0), hsp (standby dormancy 1); basic events with lambda=, prob=,
// dorm=. Galileo's default dormancy is 1 and is written into the tree.
// Gates and events keep the order of their statements.
std::variant<Tree, std::string> read_galileo(std::string_view text);

// Reads a file; the error names the file.
std::variant<Tree, std::string> read_galileo_file(const std::string& path);

}  // namespace kolve::testing
