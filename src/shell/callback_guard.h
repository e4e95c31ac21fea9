// Where GLib, GTK or WebKit call into the program. An exception must never
// unwind into their C frames, where it would end the program (the window and
// whatever a restore was doing with it), so every such callback runs its body
// through GuardCallback: a failure is logged with the callback's name and the
// callback answers its caller with a harmless value. Toolkit-free.
#pragma once

#include <cstdio>
#include <exception>
#include <type_traits>

namespace tidewell {

// Writes "tidewell: <where> failed: <what>" for the exception being handled.
inline void LogCallbackFailure(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tidewell: %s failed: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "tidewell: %s failed\n", where);
  }
}

// Runs `body`; when it throws, logs the failure and returns `fallback`.
template <typename Value, typename Body>
Value GuardCallback(const char* where, Value fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    LogCallbackFailure(where);
    return fallback;
  }
}

// The same for callbacks that answer nothing.
template <typename Body>
void GuardCallback(const char* where, Body&& body) noexcept {
  static_assert(std::is_void_v<decltype(body())>, "give a fallback for callbacks with a value");
  try {
    body();
  } catch (...) {
    LogCallbackFailure(where);
  }
}

}  // namespace tidewell
