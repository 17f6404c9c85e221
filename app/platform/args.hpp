// Decoding of a command's arguments (kolve/arg_reader.hpp), and of the one
// argument only the bridge can decode: a channel to the page.
#pragma once

#include <kolve/arg_reader.hpp>
#include <string_view>

#include "platform/bridge.hpp"
#include "platform/result.hpp"

namespace kolve::platform {

using kolve::ArgReader;

// A channel the page passed as {"__channel__": id}.
Result<Channel> read_channel(const ArgReader& in, std::string_view key, const Resolver& resolver);

}  // namespace kolve::platform
