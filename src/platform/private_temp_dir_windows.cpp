#include "platform/windows_api.h"

#include "platform/private_temp_dir.h"
#include "platform/windows_text.h"

namespace tidewell {

// The user's own temporary folder (%TEMP% under the user's profile), which
// other users cannot write to.
Result<std::filesystem::path> PrivateTempDir() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return Error{LastWindowsErrorText()};
  return std::filesystem::path(std::wstring(buffer, length));
}

}  // namespace tidewell
