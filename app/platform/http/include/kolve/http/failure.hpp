#pragma once
// A failure of the HTTP layer: its own text and the texts of its causes.
#include <string>
#include <vector>

namespace kolve::http {

struct Failure {
  std::string text;                 // the outermost failure
  std::vector<std::string> causes;  // underlying causes, nearest first
};

// The failure's text, then each cause after ": ", skipping a cause that the
// text built so far already ends with. Outermost failure first.
std::string chain_text(const Failure& failure);

}  // namespace kolve::http
