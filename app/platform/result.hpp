// The platform layer's names for the one Result of the native side
// (kolve/result.hpp): a value or a coded error.
#pragma once

#include <kolve/result.hpp>

namespace kolve::platform {

using json = nlohmann::json;
using kolve::CommandResult;
using kolve::Err;
using kolve::err;
using kolve::Error;
using kolve::JsonText;
using kolve::Result;

}  // namespace kolve::platform
