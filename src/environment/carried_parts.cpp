/*
 * Holds the tables of folder trees and preference blocks that are carried between versions, and
 * finds where they lie for one version. Each row belongs to a Part, which a PartSelection switches
 * on or off. Tree rows hold a function instead of a path: given a VersionFolders, it yields the
 * folder when the row is used.
 */
#include "environment/carried_parts.h"

#include <utility>

namespace tidewell {
namespace {

// The lambdas capture nothing, which lets the table be constexpr. Plugins lies directly below the
// roaming folder, while Templates and Styles go through item_folders() and its search.
constexpr CarriedTree kBuiltInTrees[] = {
    {"Plugins", Part::kPlugins,
     [](const VersionFolders& folders) { return folders.roaming() / "Plugins"; }, "", "插件文件夹",
     TreeCount::kLoaderScripts},
    {"Templates", Part::kEnvironment,
     [](const VersionFolders& folders) { return folders.item_folders().templates; }, "skp",
     "模板文件夹", TreeCount::kCarriedFiles},
    {"Styles", Part::kEnvironment,
     [](const VersionFolders& folders) { return folders.item_folders().styles; }, "style",
     "风格文件夹", TreeCount::kCarriedFiles},
};

// In the order a restore merges them.
constexpr PreferenceBlock kBuiltInBlocks[] = {
    {"extension settings", Part::kPlugins, PreferenceFile::kPrivate, "/This Computer Only",
     BlockForm::kExtensionSettings, true, BlockCount::kNothing},
    {"keyboard shortcuts", Part::kShortcuts, PreferenceFile::kShared, "/Windows Only/Settings",
     BlockForm::kWholeBlock, false, BlockCount::kShortcuts},
    {"application preferences", Part::kEnvironment, PreferenceFile::kShared,
     "/Shared for All Computers/Preferences", BlockForm::kWholeBlock, true, BlockCount::kNothing},
    {"default template", Part::kEnvironment, PreferenceFile::kPrivate,
     "/This Computer Only/Preferences", BlockForm::kDefaultTemplate, true, BlockCount::kNothing},
};

// The legacy archives' extension data, written into Plugins by their own
// restore.
constexpr std::string_view kLegacyDataTree = "data";

}  // namespace

bool PartSelection::Has(Part part) const {
  switch (part) {
    case Part::kPlugins:
      return plugins;
    case Part::kShortcuts:
      return shortcuts;
    case Part::kEnvironment:
      return environment;
  }
  // Reached just by a value outside the three parts; it counts as not selected, and Set ignores
  // it.
  return false;
}

void PartSelection::Set(Part part, bool on) {
  switch (part) {
    case Part::kPlugins:
      plugins = on;
      break;
    case Part::kShortcuts:
      shortcuts = on;
      break;
    case Part::kEnvironment:
      environment = on;
      break;
  }
}

VersionFolders::VersionFolders(const SketchUpLocations& locations, std::string version,
                               std::filesystem::path roaming, std::filesystem::path local)
    : locations_(locations),
      version_(std::move(version)),
      roaming_(std::move(roaming)),
      local_(std::move(local)) {}

// Searches on the first call and keeps the result, so later calls on the same object do not search
// again. The reference lasts as long as this object.
const EnvironmentItemFolders& VersionFolders::item_folders() const {
  if (!item_folders_) item_folders_ = FindEnvironmentItemFolders(locations_, version_);
  return *item_folders_;
}

const PreferenceFileRow& PreferenceFileOf(PreferenceFile file) {
  for (const PreferenceFileRow& row : kPreferenceFiles) {
    if (row.file == file) return row;
  }
  return kPreferenceFiles[0];  // every file has its row
}

// The row decides between the version's local and roaming folder; the path is built without
// checking that the file exists.
std::filesystem::path PreferenceFilePath(const VersionFolders& folders, PreferenceFile file) {
  const PreferenceFileRow& row = PreferenceFileOf(file);
  return (row.in_local_folder ? folders.local() : folders.roaming()) / row.name;
}

const CarriedParts& BuiltInCarriedParts() {
  static const CarriedParts parts{kBuiltInTrees, kBuiltInBlocks};
  return parts;
}

// For the built-in parts this gives Plugins, Templates, Styles and then data, which has no row in
// the table and is added by hand.
std::vector<std::string_view> RestoredTreePrefixes(const CarriedParts& carried) {
  std::vector<std::string_view> prefixes;
  for (const CarriedTree& tree : carried.trees) prefixes.push_back(tree.prefix);
  prefixes.push_back(kLegacyDataTree);
  return prefixes;
}

}  // namespace tidewell
