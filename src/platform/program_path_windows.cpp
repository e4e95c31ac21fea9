/*
 * Asks Windows for the full path of the running executable, enlarging the buffer until the path
 * fits.
 */
#include "platform/windows_api.h"

#include "platform/program_path.h"
#include "platform/windows_text.h"

namespace tidewell {

Result<std::filesystem::path> RunningProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Error{LastWindowsErrorText()};
    // A truncated path reports the whole buffer size, so only a smaller length means a complete
    // path.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: a long-path-aware installation
  }
}

}  // namespace tidewell
