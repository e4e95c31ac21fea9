// Where each SketchUp version keeps its per-user data, and which versions are
// installed.
//
// SketchUp keeps a release's environment in two folders: a roaming one below
// APPDATA (Plugins, SharedPreferences.json, Templates, Styles) and a local one
// below LOCALAPPDATA (PrivatePreferences.json). A version is the text after
// "SketchUp " in the release folder's name ("2024"). Nothing is cached: every
// call looks at the file system again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tidewell {

class SketchUpLocations {
 public:
  // Each base is the value of APPDATA / LOCALAPPDATA, or nothing when that is
  // unavailable.
  SketchUpLocations(std::optional<std::filesystem::path> roaming_base,
                    std::optional<std::filesystem::path> local_base);

  // From the process environment: a variable that is unset, empty or not
  // valid UTF-8 makes its base unavailable.
  static SketchUpLocations FromEnvironment();

  const std::optional<std::filesystem::path>& roaming_base() const { return roaming_base_; }
  const std::optional<std::filesystem::path>& local_base() const { return local_base_; }

  // <APPDATA>/SketchUp/SketchUp <version>/SketchUp, or nothing when APPDATA is
  // unavailable or the version could leave that folder (it holds a path
  // separator, or is "." or ".."). Whether it exists is not checked.
  std::optional<std::filesystem::path> RoamingDataFolder(std::string_view version) const;
  // The same below LOCALAPPDATA.
  std::optional<std::filesystem::path> LocalDataFolder(std::string_view version) const;

 private:
  std::optional<std::filesystem::path> roaming_base_;
  std::optional<std::filesystem::path> local_base_;
};

// The folders a version's templates and styles are taken from and restored to.
struct EnvironmentItemFolders {
  std::filesystem::path styles;
  std::filesystem::path templates;
};

// The user's own locations from PrivatePreferences.json ("This Computer Only" /
// "File Locations", members Styles and Templates) when they name existing
// paths, otherwise Styles and Templates in the roaming data folder. Never
// fails; callers check first that the roaming data folder is available.
EnvironmentItemFolders FindEnvironmentItemFolders(const SketchUpLocations& locations,
                                                  std::string_view version);

// The installed versions, newest first (descending byte order). A version is
// installed when its roaming folder has a Plugins folder and
// SharedPreferences.json and its local folder has PrivatePreferences.json.
// Fails only when APPDATA is unavailable.
Result<std::vector<std::string>> DetectSketchUpVersions(const SketchUpLocations& locations);

}  // namespace tidewell
