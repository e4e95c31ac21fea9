// UTF-8 ⇄ UTF-16 for the Windows platform files, which talk to the system
// through its wide-character functions. Only *_windows.cpp include this.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's text for a GetLastError code: "<reason> (os error N)".
std::string WindowsErrorText(unsigned long code);
// The same for the calling thread's last error.
std::string LastWindowsErrorText();

}  // namespace tidewell
