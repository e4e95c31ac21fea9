/*
 * Finds the running executable by reading the link /proc/self/exe, and returns a failure as system
 * error text.
 */
#include "platform/program_path.h"

#include "platform/system_error.h"

namespace tidewell {

Result<std::filesystem::path> RunningProgramPath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{SystemErrorText(error)};
  return path;
}

}  // namespace tidewell
