// Paths as the Windows platform files hand them to Win32. Only *_windows.cpp
// include this.
#pragma once

#include <filesystem>
#include <string>

namespace tidewell {

// `path` with '\' between its components; from 248 characters on (the limit
// of CreateDirectoryW, a little below MAX_PATH) made absolute and given the
// "\\?\" form ("\\?\UNC\server\share\..." for a share), which takes Win32
// past MAX_PATH whatever the program's manifest or the system's settings
// say. That form skips the system's own clean-up of the path ("." and ".."
// components, trailing dots and blanks), so the clean-up is done first.
std::wstring Win32Path(const std::filesystem::path& path);

}  // namespace tidewell
