/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into readable messages.
 * Both the last-error text and the error_code overload end in the same formatter, which fetches
 * the system's wording, trims it and appends the number. Generic errors first pass through a
 * translation table, and those without an entry keep the C library's wording and number.
 */
#include "platform/windows_api.h"

#include <cstring>

#include "platform/system_error.h"
#include "platform/windows_text.h"

namespace tidewell {

// The first call only measures and the second fills the string. The length is passed explicitly,
// so no terminator is needed in the input or counted in the result: the two bytes of "é" give one
// wide character.
std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Measures and then fills, like the conversion above; the empty case returns early because the API
// rejects a length of zero.
std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so it must be freed with LocalFree once copied. IGNORE_INSERTS leaves placeholders
  // such as %1 as they are, since no arguments are supplied.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring reason = length > 0 ? std::wstring(message, length) : L"Unknown error";
  if (message != nullptr) ::LocalFree(message);
  // The system's texts end with a full stop and a line break.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' ||
                             reason.back() == L' ' || reason.back() == L'.')) {
    reason.pop_back();
  }
  return Utf8FromWide(reason) + " (os error " + std::to_string(code) + ")";
}

// Call it directly after the failed call, before another API call on this thread can replace the
// code.
std::string LastWindowsErrorText() { return WindowsErrorText(::GetLastError()); }

// The system error codes carry the Windows codes on this system; the C
// library's errno values (which std::filesystem reports here as generic
// errors) are translated to the Windows code of the same meaning, so every
// message reads alike.
std::string SystemErrorText(int error_number) {
  return WindowsErrorText(static_cast<unsigned long>(error_number));
}

namespace {

// Zero means no counterpart; it is the Windows success code, so it cannot clash with a real entry.
unsigned long WindowsCodeOf(std::errc condition) {
  switch (condition) {
    case std::errc::no_such_file_or_directory: return ERROR_FILE_NOT_FOUND;
    case std::errc::permission_denied: return ERROR_ACCESS_DENIED;
    case std::errc::file_exists: return ERROR_ALREADY_EXISTS;
    case std::errc::no_space_on_device: return ERROR_DISK_FULL;
    case std::errc::directory_not_empty: return ERROR_DIR_NOT_EMPTY;
    case std::errc::not_a_directory: return ERROR_DIRECTORY;
    case std::errc::filename_too_long: return ERROR_FILENAME_EXCED_RANGE;
    case std::errc::device_or_resource_busy: return ERROR_SHARING_VIOLATION;
    case std::errc::invalid_argument: return ERROR_INVALID_PARAMETER;
    case std::errc::is_a_directory: return ERROR_ACCESS_DENIED;  // what opening a folder as a file gives
    case std::errc::not_enough_memory: return ERROR_NOT_ENOUGH_MEMORY;
    default: return 0;
  }
}

}  // namespace

std::string SystemErrorText(const std::error_code& error) {
  if (error.category() == std::system_category()) {
    return WindowsErrorText(static_cast<unsigned long>(error.value()));
  }
  // The value is an errno number here, which would name another error if read as a Windows code:
  // file_exists is 17 and must become 183, ERROR_ALREADY_EXISTS.
  if (error.category() == std::generic_category()) {
    if (const unsigned long code = WindowsCodeOf(static_cast<std::errc>(error.value()))) {
      return WindowsErrorText(code);
    }
    return std::string(std::strerror(error.value())) + " (os error " +
           std::to_string(error.value()) + ")";
  }
  return error.message();
}

}  // namespace tidewell
