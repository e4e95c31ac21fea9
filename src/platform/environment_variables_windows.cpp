#include "platform/windows_api.h"

#include "platform/environment_variables.h"
#include "platform/windows_text.h"

namespace tidewell {

// Through the wide-character block, so Chinese user names and folders arrive
// as UTF-8 rather than in the ANSI code page.
std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  const std::wstring wide_name = WideFromUtf8(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return Utf8FromWide(value);
    }
    value.resize(length);
  }
}

}  // namespace tidewell
