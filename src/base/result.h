// Status and Result<T>: how the core reports failure without exceptions.
//
// A failure carries the user-facing message text exactly as the page shows it
// (usually a fixed Chinese prefix followed by the system's error text) and,
// beside it, what kind of failure it is. Callers decide by the kind, never by
// the text: a caller that puts its own words in front of a failure it passes
// on keeps the kind (Error::Prefixed). Library exceptions are caught at the
// edge of the function that calls the library and turned into one of these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tidewell {

// What went wrong, for callers that act differently on it. Most failures are
// kFailed: the caller only reports them.
enum class ErrorKind {
  kFailed,     // nothing a caller tells apart
  kNotFound,   // the file, folder or entry asked for does not exist
  kBusy,       // another run of this program holds it (a restore of the same version)
  kLocked,     // the system refused to move a folder aside: a program holds a file in it
  kDamaged,    // the input is not what it claims (not a ZIP, a CRC error, bad JSON)
  kRefused,    // a rule of the program refuses it (a path that would leave its folder, ...)
  kIo,         // the system failed a read or a write
  kDenied,     // the system refused access: the user may not read or change it
  kCancelled,  // stopped on request
  kCrossDevice,  // a rename between two file systems (it would have to copy)
};

// A failure's message and kind. Convertible to both Status and Result<T>, so a
// function can simply `return Error{"..."};` or
// `return Error{"...", ErrorKind::kNotFound};`.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kFailed;

  // The same failure with `prefix` in front of its message: how a caller
  // words a failure it passes on.
  Error Prefixed(std::string_view prefix) const& {
    return Error{std::string(prefix) + message, kind};
  }
  Error Prefixed(std::string_view prefix) && {
    message.insert(0, prefix);
    return std::move(*this);
  }
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Error error) : error_(std::move(error)) {}

  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  // The failure; only meaningful when !ok(). This is how a failed Status is
  // passed on as a Result<T>: `return status.error();`. A Status itself does
  // not convert to a Result, so a success cannot be passed on as a failure.
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }
  const std::string& message() const { return error_->message; }
  ErrorKind kind() const { return error_->kind; }

 private:
  std::optional<Error> error_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  // The failure; only meaningful when !ok().
  const Error& error() const& { return std::get<Error>(state_); }
  Error&& error() && { return std::get<Error>(std::move(state_)); }
  const std::string& message() const { return error().message; }
  ErrorKind kind() const { return error().kind; }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace tidewell
