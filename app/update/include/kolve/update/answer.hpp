#pragma once
// What an update command answers: the one Result of the native side
// (kolve/result.hpp), a JSON value or a refusal.
#include <kolve/error_codes.hpp>
#include <kolve/result.hpp>
#include <nlohmann/json.hpp>

#include <string>

namespace kolve::update {

using kolve::CommandResult;
using kolve::err;
using kolve::Error;

// A refusal the page only shows.
inline CommandResult refused(std::string text) { return err(Error::shown(std::move(text))); }

}  // namespace kolve::update
