// The run log's line written through a handle opened with FILE_APPEND_DATA
// only: the system puts each write at the file's end as one piece, so lines
// of runs that append at once never mix.
#include "platform/windows_api.h"

#include "cli/unattended.h"
#include "platform/system_error.h"
#include "platform/windows_text.h"

namespace tidewell::cli {
namespace {

std::string NameFrom(BOOL (*get)(LPWSTR, LPDWORD)) {
  wchar_t name[512] = {};
  DWORD size = static_cast<DWORD>(std::size(name));
  if (!get(name, &size)) return "";
  return Utf8FromWide(name);
}

BOOL WINAPI ComputerName(LPWSTR name, LPDWORD size) { return ::GetComputerNameW(name, size); }
BOOL WINAPI AccountName(LPWSTR name, LPDWORD size) { return ::GetUserNameW(name, size); }

}  // namespace

std::string MachineName() { return NameFrom(ComputerName); }
std::string UserName() { return NameFrom(AccountName); }

Status AppendWhole(const std::filesystem::path& file, std::string_view line) {
  const HANDLE handle =
      ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string shown = Utf8FromWide(file.wstring());
  if (handle == INVALID_HANDLE_VALUE) {
    return Error{"无法打开日志 " + shown + ": " +
                 SystemErrorText(static_cast<int>(::GetLastError()))};
  }
  DWORD written = 0;
  const BOOL wrote =
      ::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  const DWORD write_error = ::GetLastError();
  ::CloseHandle(handle);
  if (!wrote || written != line.size()) {
    return Error{"写入日志 " + shown + " 失败: " + SystemErrorText(static_cast<int>(write_error))};
  }
  return Status::Ok();
}

}  // namespace tidewell::cli
