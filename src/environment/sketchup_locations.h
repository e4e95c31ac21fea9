// Where each SketchUp version keeps its per-user data, and which versions are
// installed.
//
// SketchUp keeps a release's environment in two folders: a roaming one below
// APPDATA (Plugins, SharedPreferences.json, Templates, Styles) and a local one
// below LOCALAPPDATA (PrivatePreferences.json). A version is the text after
// "SketchUp " in the release folder's name ("2024"). Nothing is cached: every
// call looks at the file system again.
//
// On Linux SketchUp runs under Wine: the bases then lie inside a Wine prefix,
// and SketchUp spells the paths in its preference files the Windows way.
// Callers never see the difference: they ask for the data folders and let
// this class translate paths read from or written to the preference files.
//
// The file system that holds the folders travels with them: whoever makes the
// locations (a command's context, a test) decides what the environment code
// reads through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "environment/wine_prefix.h"
#include "platform/file_system.h"

namespace tidewell {

class SketchUpLocations {
 public:
  // Each base is the value of APPDATA / LOCALAPPDATA, or nothing when that is
  // unavailable.
  SketchUpLocations(std::optional<std::filesystem::path> roaming_base,
                    std::optional<std::filesystem::path> local_base,
                    FileSystem& file_system = RealFileSystem());

  // The application data folders of a Wine prefix.
  explicit SketchUpLocations(WinePrefix prefix, FileSystem& file_system = RealFileSystem());

  // From the process environment: a variable that is unset, empty or not valid UTF-8
  // makes its base unavailable. When neither base is available, the Wine
  // prefix found by FindWinePrefix is used, if there is one.
  static SketchUpLocations FromEnvironment(FileSystem& file_system = RealFileSystem());

  // What the folders are read through. Outlives the locations.
  FileSystem& file_system() const { return *file_system_; }

  const std::optional<std::filesystem::path>& roaming_base() const { return roaming_base_; }
  const std::optional<std::filesystem::path>& local_base() const { return local_base_; }
  // Where programs are installed (ProgramFiles, or the Wine prefix's
  // C:\Program Files), or nothing when unknown.
  const std::optional<std::filesystem::path>& program_base() const { return program_base_; }
  void set_program_base(std::optional<std::filesystem::path> base) {
    program_base_ = std::move(base);
  }
  // The Wine prefix worked on, or null outside Wine.
  const WinePrefix* wine_prefix() const { return wine_prefix_ ? &*wine_prefix_ : nullptr; }

  // <APPDATA>/SketchUp/SketchUp <version>/SketchUp, or nothing when APPDATA is
  // unavailable or the version could leave that folder (it holds a path
  // separator, or is "." or ".."). Whether it exists is not checked.
  std::optional<std::filesystem::path> RoamingDataFolder(std::string_view version) const;
  // The same below LOCALAPPDATA.
  std::optional<std::filesystem::path> LocalDataFolder(std::string_view version) const;

  // A path as SketchUp wrote it into a preference file, as a path here;
  // nothing when it cannot name anything here (a Windows path on a drive the
  // Wine prefix lacks).
  std::optional<std::filesystem::path> PathFromPreferences(std::string_view written) const;
  // A path here as SketchUp spells it in a preference file: in Windows form
  // inside a Wine prefix, unchanged otherwise (and when no drive of the
  // prefix holds it). Invalid UTF-8 is replaced.
  std::string PathForPreferences(const std::filesystem::path& path) const;

 private:
  std::optional<std::filesystem::path> roaming_base_;
  std::optional<std::filesystem::path> local_base_;
  std::optional<std::filesystem::path> program_base_;
  std::optional<WinePrefix> wine_prefix_;
  FileSystem* file_system_;
};

// The folders a version's templates and styles are taken from and restored to.
struct EnvironmentItemFolders {
  std::filesystem::path styles;
  std::filesystem::path templates;
};

// The user's own locations from PrivatePreferences.json ("This Computer Only" /
// "File Locations", members Styles and Templates) when they name existing
// paths (read through PathFromPreferences), otherwise Styles and Templates in the roaming data folder. Never
// fails; callers check first that the roaming data folder is available.
EnvironmentItemFolders FindEnvironmentItemFolders(const SketchUpLocations& locations,
                                                  std::string_view version);
// The same from PrivatePreferences.json's content as the caller read it, so
// that what it decides from those bytes and the locations agree.
EnvironmentItemFolders FindEnvironmentItemFolders(const SketchUpLocations& locations,
                                                  std::string_view version,
                                                  const Json& private_preferences);

// The installed versions, newest first (descending byte order). A version is
// installed when its roaming folder has a Plugins folder and
// SharedPreferences.json and its local folder has PrivatePreferences.json.
// Fails only when APPDATA is unavailable.
Result<std::vector<std::string>> DetectSketchUpVersions(const SketchUpLocations& locations);

// The versions a restore may go to, newest first: the installed ones above and
// those whose program is installed (<program base>/SketchUp/SketchUp
// <version>/SketchUp.exe) but was never started, so has no data folders yet:
// a new machine is set up before SketchUp's first start. Fails only when
// APPDATA is unavailable.
Result<std::vector<std::string>> DetectRestoreTargets(const SketchUpLocations& locations);

}  // namespace tidewell
