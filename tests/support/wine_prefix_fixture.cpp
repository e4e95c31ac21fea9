/*
 * Builds a minimal Wine prefix on disk: a registry file naming the user's data folders, those
 * folders, and the drive links. The path helpers give the same places the registry text names, so
 * the two must change together.
 */
#include "support/wine_prefix_fixture.h"

#include "support/temp_tree.h"

namespace tidewell::testing {

std::filesystem::path PrefixRoaming(const std::filesystem::path& root, const std::string& user) {
  return root / "drive_c/users" / user / "AppData/Roaming";
}

std::filesystem::path PrefixLocal(const std::filesystem::path& root, const std::string& user) {
  return root / "drive_c/users" / user / "AppData/Local";
}

void MakeWinePrefix(const std::filesystem::path& root, const std::string& user) {
  // Backslashes doubled, as user.reg escapes them.
  const std::string profile = "C:\\\\users\\\\" + user + "\\\\AppData\\\\";
  std::string registry =
      "WINE REGISTRY Version 2\n\n#arch=win64\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
      "1733000000\n#time=1db4a2e3c0f1a20\n";
  registry += "\"AppData\"=\"" + profile + "Roaming\"\n";
  registry += "\"Local AppData\"=\"" + profile + "Local\"\n";
  // Comes first because making a link does not create its parent, dosdevices.
  MakeTree(root, {{"user.reg", registry}, {"dosdevices/", ""}});
  std::filesystem::create_directories(PrefixRoaming(root, user));
  std::filesystem::create_directories(PrefixLocal(root, user));
  // Resolved from dosdevices, so it leads to drive_c in this root. Both links throw if they
  // already exist.
  std::filesystem::create_directory_symlink("../drive_c", root / "dosdevices/c:");
  std::filesystem::create_directory_symlink("/", root / "dosdevices/z:");
}

}  // namespace tidewell::testing
