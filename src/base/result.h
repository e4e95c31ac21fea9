// Status and Result<T>: how the core reports failure without exceptions.
//
// A failure carries the user-facing message text exactly as the page shows it
// (usually a fixed Chinese prefix followed by the system's error text). Library
// exceptions are caught at the edge of the function that calls the library and
// turned into one of these.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tidewell {

// A failure's message. Convertible to both Status and Result<T>, so a function
// can simply `return Error{"..."};`.
struct Error {
  std::string message;
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Error error) : message_(std::move(error.message)) {}

  static Status Ok() { return Status(); }

  bool ok() const { return !message_.has_value(); }
  // Only meaningful when !ok().
  const std::string& message() const { return *message_; }

 private:
  std::optional<std::string> message_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}
  // Carries a failed Status on; must not be given a successful one.
  Result(const Status& failed) : state_(Error{failed.message()}) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  // Only meaningful when !ok().
  const std::string& message() const { return std::get<Error>(state_).message; }
  Status status() const { return ok() ? Status() : Status(Error{message()}); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace tidewell
