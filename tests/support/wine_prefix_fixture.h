// Wine prefixes as Wine sets them up, for tests of finding and working in one.
#pragma once

#include <filesystem>
#include <string>

namespace tidewell::testing {

// Writes a prefix below `root` for the Windows user `user`: user.reg naming
// "AppData" and "Local AppData" (C:\users\<user>\AppData\...), dosdevices/c:
// linked to ../drive_c and z: to /, and both folders.
void MakeWinePrefix(const std::filesystem::path& root, const std::string& user = "u");

// <root>/drive_c/users/<user>/AppData/Roaming and .../Local.
std::filesystem::path PrefixRoaming(const std::filesystem::path& root,
                                    const std::string& user = "u");
std::filesystem::path PrefixLocal(const std::filesystem::path& root, const std::string& user = "u");

}  // namespace tidewell::testing
