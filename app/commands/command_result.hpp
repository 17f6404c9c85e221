#pragma once
// What the command bodies answer with: the one Result of the native side
// (kolve/result.hpp) and its argument decoding (kolve/arg_reader.hpp).
#include <kolve/arg_reader.hpp>
#include <kolve/error_codes.hpp>
#include <kolve/result.hpp>
#include <nlohmann/json.hpp>
#include <string>

namespace kolve::commands {

using kolve::ArgReader;
using kolve::CommandResult;
using kolve::err;
using kolve::Error;
using kolve::JsonText;
using kolve::Result;
using nlohmann::json;

// A refusal that is only shown.
inline Err<Error> err_text(std::string text) { return err(Error::shown(std::move(text))); }
// A fault of the program itself (an exception caught at a boundary, a thread
// that did not finish).
inline Err<Error> err_internal(std::string text) { return err(Error::coded(codes::kInternal, std::move(text))); }

}  // namespace kolve::commands
