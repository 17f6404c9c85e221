#include "platform/csp.hpp"

namespace kolve::platform {

std::string content_security_policy(const std::vector<CspHash>& hashes) {
  std::string scripts, styles;
  for (const auto& h : hashes) {
    auto& into = h.kind == CspHash::Kind::script ? scripts : styles;
    into += ' ';
    into += h.source;
  }
  // The "asset" and "ipc" schemes are named for images and connections but
  // never registered here, so they admit nothing. No frame loads at all: the
  // bridge's message handler is reachable from every frame of the page.
  return "default-src 'self'; script-src 'self'" + scripts + "; style-src 'self' 'unsafe-inline'" + styles +
         "; img-src 'self' data: blob: asset: asset://localhost; font-src 'self' data:; connect-src 'self' ipc: "
         "ipc://localhost; frame-src 'none'";
}

}  // namespace kolve::platform
