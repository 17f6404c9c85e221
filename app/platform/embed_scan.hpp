// What the embedded-content generator reads from the files it embeds: the
// texts of a page's inline scripts and the policy's hash source expressions.
#pragma once

#include <string>
#include <vector>

namespace kolve::platform {

// The texts of the non-empty script elements without a src attribute.
std::vector<std::string> inline_scripts(const std::string& html);

// "'sha256-" + standard base64 (padded) of the SHA-256 digest + "'".
std::string sha256_source(const std::string& bytes);

}  // namespace kolve::platform
