/*
 * Carries either a value or a failure message out of a function. Both constructors convert
 * implicitly, so a function can return a plain value or fail("...") directly. Callers test ok()
 * first: reading the side that is not held throws std::logic_error.
 */
#pragma once
// A value or one English failure sentence. Failures travel as text because
// that is what reaches the pages and the logs.
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace corvane {

struct Error {
  std::string message;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return checked(); }
  // The cast lets const access share the one check; checked() changes nothing, and the reference
  // goes out const again.
  const T& value() const& { return const_cast<Result*>(this)->checked(); }
  // Chosen on a temporary Result, so the value can be moved out instead of copied.
  T&& value() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    if (ok()) throw std::logic_error("Result holds a value");
    return std::get<1>(v_).message;
  }

 private:
  T& checked() {
    if (!ok()) throw std::logic_error("Result holds an error: " + std::get<1>(v_).message);
    return std::get<0>(v_);
  }
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    if (ok()) throw std::logic_error("Result holds no error");
    return error_;
  }

 private:
  std::string error_;
  // Kept apart from the text, so a failure with an empty message still counts as one.
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace corvane
