/*
 * Looks the name up with getenv, going through std::string because a string_view need not end in a
 * null.
 */
#include <cstdlib>

#include "platform/environment_variables.h"

namespace tidewell {

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace tidewell
