// The content security policy of the page.
#pragma once

#include <string>
#include <vector>

#include "platform/assets.hpp"

namespace kolve::platform {

// The policy with each script hash appended to script-src and each style hash
// to style-src.
std::string content_security_policy(const std::vector<CspHash>& hashes);

}  // namespace kolve::platform
