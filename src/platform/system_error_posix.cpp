#include <cstring>

#include "platform/system_error.h"

namespace tidewell {

std::string SystemErrorText(int error_number) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* reason = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(reason) + " (os error " + std::to_string(error_number) + ")";
}

std::string SystemErrorText(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return SystemErrorText(error.value());
  }
  return error.message();
}

}  // namespace tidewell
