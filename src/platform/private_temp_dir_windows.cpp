#include "platform/windows_api.h"

#include "platform/private_temp_dir.h"
#include "platform/windows_text.h"

namespace tidewell {

// The user's own temporary folder (%TEMP% under the user's profile), which
// other users cannot write to. Asked for its length first: a profile folder
// may be longer than MAX_PATH.
Result<std::filesystem::path> PrivateTempDir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  // A variable changed between the two calls asks for a third.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return Error{LastWindowsErrorText()};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.assign(length, L'\0');  // the size it needs, its end included
  }
  return Error{WindowsErrorText(ERROR_FILENAME_EXCED_RANGE)};
}

}  // namespace tidewell
