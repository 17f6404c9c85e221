// A value or an error: what every command body, the decoding of command
// arguments and every boundary of the native side answer in place of
// exceptions. The error is a refusal with a code the page decides on and a
// message it shows.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace kolve {

// A refusal. The page decides by `code` and shows `message`; `details` holds
// the facts the page needs beside the text (null when there are none). A
// refusal without a code is only shown. The codes are named in
// kolve/error_codes.hpp (the host's) and kolve/engine_error.hpp (the
// engine's).
struct Error {
  std::string code;
  std::string message;
  nlohmann::json details;

  static Error shown(std::string message) { return {{}, std::move(message), nullptr}; }
  static Error coded(std::string code, std::string message, nlohmann::json details = nullptr) {
    return {std::move(code), std::move(message), std::move(details)};
  }
  // A tree that fails validation: `problems` is the array of its errors.
  static Error invalid_tree(nlohmann::json problems);

  bool has_code() const { return !code.empty(); }
  friend bool operator==(const Error&, const Error&) = default;
};

// The JSON form in which the page receives a refusal: the bare text of one
// without a code; the bare array of problems of a tree that fails validation
// (the form stored callers read); otherwise {code, message, details}, with
// `details` left out when null.
nlohmann::json error_json(const Error& error);

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

namespace detail {
template <class U>
inline constexpr bool is_err = false;
template <class E>
inline constexpr bool is_err<Err<E>> = true;
}  // namespace detail

// `E` is Error everywhere a refusal can reach the page; the start-up steps
// of the platform layer, whose failures only go to standard error, use a
// text.
template <class T, class E = Error>
class Result {
 public:
  // A value of T, or of anything T is built from (a JSON value for a
  // CommandResult); never another Result or an Err.
  template <class U = T,
            std::enable_if_t<!detail::is_err<std::remove_cvref_t<U>> &&
                                 !std::is_same_v<std::remove_cvref_t<U>, Result> && std::is_constructible_v<T, U&&>,
                             int> = 0>
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// A JSON value ready for the page, held as its text: a body answers a JSON
// value, or text the engine's writers made (which keeps their member order
// and is not parsed again).
class JsonText {
 public:
  // Implicit: a body answers with a JSON value.
  JsonText(const nlohmann::json& value);
  // A record whose members keep the order they were written in.
  JsonText(const nlohmann::ordered_json& value);
  static JsonText written(std::string text) { return JsonText(std::move(text), 0); }

  const std::string& text() const& { return text_; }
  std::string&& text() && { return std::move(text_); }
  nlohmann::json parse() const { return nlohmann::json::parse(text_); }
  // Made from a value here, so certainly JSON; written text is checked
  // before it is sent.
  bool from_value() const { return from_value_; }

 private:
  JsonText(std::string text, int) : text_(std::move(text)), from_value_(false) {}
  std::string text_;
  bool from_value_ = true;
};

// The answer of one command call.
using CommandResult = Result<JsonText>;

// The JSON text the page receives for an answer, resolved or rejected, and
// the same parsed back (for tests and callers that inspect it).
std::string reply_text(const CommandResult& result);
nlohmann::json reply_value(const CommandResult& result);

// How the host writes every JSON value it sends: compact, with invalid UTF-8
// replaced rather than thrown on.
std::string dump_json(const nlohmann::json& value);

}  // namespace kolve
