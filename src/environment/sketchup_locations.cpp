/*
 * Builds the data folders of a SketchUp version from two base folders, and looks through the given
 * FileSystem to tell which versions are present. The bases come from environment variables or,
 * when both are missing, from a Wine prefix, which then also translates the paths in preference
 * files. Both detection functions list release folders, cut the version out of each name and build
 * further paths from that text again. The lookup of style and template folders starts from
 * defaults in the roaming folder and replaces each one only when a usable custom location is
 * found.
 */
#include "environment/sketchup_locations.h"

#include <algorithm>

#include "base/json.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "environment/folder_walk.h"
#include "platform/environment_variables.h"
#include "platform/file_system.h"

namespace tidewell {
namespace {

// The trailing space belongs to the prefix: cutting it from "SketchUp 2024" leaves "2024", and
// DataFolder puts the same text back in front.
constexpr std::string_view kReleasePrefix = "SketchUp ";

std::optional<std::filesystem::path> BaseFromVariable(std::string_view name) {
  // An empty value is no folder (joined to it, paths would lead into the
  // current folder).
  auto value = GetEnvironmentVariable(name);
  if (!value || value->empty() || !IsValidUtf8(*value)) return std::nullopt;
  return PathFromUtf8(*value);
}

// A version only ever names one folder level; anything that could climb out
// of the SketchUp folder is refused rather than joined.
bool IsSafeVersionText(std::string_view version) {
  // Both separators are refused on every platform, so "a\b" is turned down on Linux too, where a
  // backslash is an ordinary character in a file name.
  return version.find_first_of("/\\") == std::string_view::npos &&
         version.find('\0') == std::string_view::npos && version != "." && version != "..";
}

std::optional<std::filesystem::path> DataFolder(const std::optional<std::filesystem::path>& base,
                                                std::string_view version) {
  if (!base || !IsSafeVersionText(version)) return std::nullopt;
  return *base / "SketchUp" / (std::string(kReleasePrefix) + std::string(version)) / "SketchUp";
}

// The search goes on from where the last piece was cut out: "SketchUp 2023 SketchUp Copy" becomes
// "2023 SketchUp Copy", then "2023 Copy". `what` must not be empty, because an empty text is found
// again at the same place and the loop would not end.
std::string RemoveAll(std::string text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
  return text;
}

bool IsDirectory(FileSystem& file_system, const std::filesystem::path& path) {
  return file_system.KindOf(path) == EntryKind::kFolder;
}

bool IsRegularFile(FileSystem& file_system, const std::filesystem::path& path) {
  return file_system.KindOf(path) == EntryKind::kFile;
}

// A custom location replaces the default only when it is a string naming
// something that exists.
void UseCustomLocation(const SketchUpLocations& locations, const Json& custom_locations,
                       const char* member, std::filesystem::path& folder) {
  // `folder` comes in holding the default and is written only after all the checks pass, so a
  // member that is absent, of another type or not translatable leaves the default in place. The
  // is_string test has to come before get_ref, which needs a string.
  const auto found = custom_locations.find(member);
  if (found == custom_locations.end() || !found->is_string()) return;
  const auto custom = locations.PathFromPreferences(found->get_ref<const std::string&>());
  if (custom && locations.file_system().KindOf(*custom) != EntryKind::kMissing) folder = *custom;
}

}  // namespace

// Leaves program_base_ unset. Until set_program_base is called, DetectRestoreTargets therefore
// answers the same list as DetectSketchUpVersions.
SketchUpLocations::SketchUpLocations(std::optional<std::filesystem::path> roaming_base,
                                     std::optional<std::filesystem::path> local_base,
                                     FileSystem& file_system)
    : roaming_base_(std::move(roaming_base)),
      local_base_(std::move(local_base)),
      file_system_(&file_system) {}

// Members are initialized in the order the class declares them, not in the order written here.
// wine_prefix_ must stay declared after the three bases, or they would be read from a prefix that
// has already been moved away.
SketchUpLocations::SketchUpLocations(WinePrefix prefix, FileSystem& file_system)
    : roaming_base_(prefix.roaming_app_data()),
      local_base_(prefix.local_app_data()),
      program_base_(prefix.ToLinuxPath("C:\\Program Files")),
      wine_prefix_(std::move(prefix)),
      file_system_(&file_system) {}

SketchUpLocations SketchUpLocations::FromEnvironment(FileSystem& file_system) {
  SketchUpLocations given(BaseFromVariable("APPDATA"), BaseFromVariable("LOCALAPPDATA"),
                          file_system);
  given.program_base_ = BaseFromVariable("ProgramFiles");
  // One base is enough to stay with the variables, so a base from the environment is never mixed
  // with one from a Wine prefix.
  if (given.roaming_base_ || given.local_base_) return given;
  if (auto prefix = FindWinePrefix(WinePrefixSearch::FromEnvironment())) {
    return SketchUpLocations(std::move(*prefix), file_system);
  }
  // Neither variables nor a prefix: the bases stay empty, the data folder functions answer nothing
  // and detection reports its error.
  return given;
}

std::optional<std::filesystem::path> SketchUpLocations::RoamingDataFolder(
    std::string_view version) const {
  return DataFolder(roaming_base_, version);
}

std::optional<std::filesystem::path> SketchUpLocations::LocalDataFolder(
    std::string_view version) const {
  return DataFolder(local_base_, version);
}

std::optional<std::filesystem::path> SketchUpLocations::PathFromPreferences(
    std::string_view written) const {
  if (wine_prefix_) return wine_prefix_->ToLinuxPath(written);
  return PathFromUtf8(written);
}

std::string SketchUpLocations::PathForPreferences(const std::filesystem::path& path) const {
  // A path that no drive of the prefix holds falls through and is written in its own form.
  if (wine_prefix_) {
    if (auto windows = wine_prefix_->ToWindowsPath(path)) return ReplaceInvalidUtf8(*windows);
  }
  return ReplaceInvalidUtf8(PathToUtf8(path));
}

EnvironmentItemFolders FindEnvironmentItemFolders(const SketchUpLocations& locations,
                                                  std::string_view version) {
  // Without a roaming folder the defaults would turn into the relative paths "Styles" and
  // "Templates", which is why callers have to check for that folder first.
  const std::filesystem::path roaming = locations.RoamingDataFolder(version).value_or("");
  EnvironmentItemFolders folders{roaming / "Styles", roaming / "Templates"};

  const auto local = locations.LocalDataFolder(version);
  if (!local) return folders;
  // Every failure from here on, whether in reading, encoding or parsing, ends in the defaults.
  // Preferences that cannot be used must not stop a caller from getting folders.
  auto text = locations.file_system().ReadWholeFile(*local / "PrivatePreferences.json");
  if (!text.ok() || !IsValidUtf8(*text)) return folders;
  auto preferences = ParseLenientPreferences(*text, kOwnFileJsonLimits);
  if (!preferences.ok()) return folders;
  return FindEnvironmentItemFolders(locations, version, *preferences);
}

EnvironmentItemFolders FindEnvironmentItemFolders(const SketchUpLocations& locations,
                                                  std::string_view version,
                                                  const Json& private_preferences) {
  const std::filesystem::path roaming = locations.RoamingDataFolder(version).value_or("");
  EnvironmentItemFolders folders{roaming / "Styles", roaming / "Templates"};
  const Json* custom = FindJsonPointer(private_preferences, "/This Computer Only/File Locations");
  if (custom == nullptr || !custom->is_object()) return folders;

  // Each member is decided by itself: a missing Styles folder does not keep a valid Templates
  // location from being used.
  UseCustomLocation(locations, *custom, "Styles", folders.styles);
  UseCustomLocation(locations, *custom, "Templates", folders.templates);
  return folders;
}

Result<std::vector<std::string>> DetectSketchUpVersions(const SketchUpLocations& locations) {
  if (!locations.roaming_base()) return Error{"无法获取系统 APPDATA (Roaming) 目录"};
  const std::filesystem::path sketchup_folder = *locations.roaming_base() / "SketchUp";

  // A missing or unreadable folder simply yields no versions.
  std::vector<std::string> versions;
  FileSystem& file_system = locations.file_system();
  (void)ForEachFolderEntry(file_system, sketchup_folder, [&](const WalkEntry& entry) {
    const std::string name = ReplaceInvalidUtf8(PathToUtf8(entry.path.filename()));
    // Lets through names that begin with a year from 2000 on, in exactly this spelling; "SketchUp
    // 8" and "sketchup 2021" are passed over.
    if (!name.starts_with("SketchUp 20")) return;
    const std::string version = RemoveAll(name, kReleasePrefix);
    // The roaming side is checked in the listed folder itself, while the local side is rebuilt
    // from the version text. For "SketchUp 2023 SketchUp Copy" that is the local folder of "2023
    // Copy".
    const auto local = locations.LocalDataFolder(version);
    const std::filesystem::path roaming = entry.path / "SketchUp";
    // `local` is tested first because the last condition dereferences it.
    if (local && IsDirectory(file_system, roaming / "Plugins") &&
        IsRegularFile(file_system, roaming / "SharedPreferences.json") &&
        IsRegularFile(file_system, *local / "PrivatePreferences.json")) {
      versions.push_back(version);
    }
  });
  // Folders arrive in no set order. Compared as bytes, a longer text sorts above its own
  // beginning, so "2024 beta" comes before "2024".
  std::sort(versions.begin(), versions.end(), std::greater<>());
  return versions;
}

Result<std::vector<std::string>> DetectRestoreTargets(const SketchUpLocations& locations) {
  auto versions = DetectSketchUpVersions(locations);
  // An error is handed on unchanged, and it must be caught here because the lambda below
  // dereferences `versions`.
  if (!versions.ok() || !locations.program_base()) return versions;
  FileSystem& file_system = locations.file_system();
  (void)ForEachFolderEntry(
      file_system, *locations.program_base() / "SketchUp", [&](const WalkEntry& entry) {
        const std::string name = ReplaceInvalidUtf8(PathToUtf8(entry.path.filename()));
        if (!name.starts_with("SketchUp 20")) return;
        const std::string version = RemoveAll(name, kReleasePrefix);
        // The two data folder calls only ask whether such paths can be built; the folders need not
        // exist yet. The search through `versions` keeps a release that has both data and a
        // program from being listed twice.
        if (locations.RoamingDataFolder(version) && locations.LocalDataFolder(version) &&
            IsRegularFile(file_system, entry.path / "SketchUp.exe") &&
            std::find(versions->begin(), versions->end(), version) == versions->end()) {
          versions->push_back(version);
        }
      });
  // Releases found by their program were appended at the end, so the whole list is sorted again.
  std::sort(versions->begin(), versions->end(), std::greater<>());
  return versions;
}

}  // namespace tidewell
