#include "kolve/http/failure.hpp"

namespace kolve::http {

std::string chain_text(const Failure& failure) {
  std::string text = failure.text;
  for (const std::string& cause : failure.causes) {
    if (text.size() >= cause.size() && text.compare(text.size() - cause.size(), cause.size(), cause) == 0) continue;
    text += ": ";
    text += cause;
  }
  return text;
}

}  // namespace kolve::http
