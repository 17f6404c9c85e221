// A value or an error, passed across every boundary of the native side in
// place of exceptions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace kolve::platform {

using json = nlohmann::json;

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// The answer of a command: a JSON value that resolves the call, or a JSON
// value (a text, or for the analyses an array) that rejects it.
using CommandResult = Result<json, json>;

// A rejection that the page acts on: {code, message}. The page decides by
// `code`; `message` is only shown.
inline json coded_error(std::string_view code, std::string message) {
  return json{{"code", code}, {"message", std::move(message)}};
}

}  // namespace kolve::platform
