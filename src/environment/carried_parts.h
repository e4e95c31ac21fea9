// What a backup carries of a SketchUp version, written down once: the
// folder trees it copies and the blocks it takes out of the two preference
// files, each with the part of the environment that switches it on.
//
// Backup, restore, the dry run, verification, the statistics, the command
// line and the window's commands read these tables; none of them names a
// tree or a block of its own. A new carried tree or preference block is a
// row here (and its tests). The functions that read the tables take them as
// a `CarriedParts`, the product passing BuiltInCarriedParts(), so a test can
// hand in a table of its own.
//
//   part          trees                       preference blocks
//   plugins       Plugins (every file)        extension settings (private)
//   shortcuts     -                           keyboard shortcuts (shared)
//   environment   Templates (.skp),           application preferences (shared),
//                 Styles (.style)             default template (manifest)
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "environment/sketchup_locations.h"

namespace tidewell {

// The parts of an environment a user switches on or off for a backup or a
// restore.
enum class Part { kPlugins, kShortcuts, kEnvironment };

struct PartSelection {
  bool plugins = false;
  bool shortcuts = false;
  bool environment = false;  // templates, styles, application preferences

  bool Has(Part part) const;
  void Set(Part part, bool on);
};

// How one part is named where it leaves the program. Each name is part of a
// format (the manifest) or an interface (the command line, the window's
// commands) and never changes.
struct PartSwitch {
  Part part;
  std::string_view option_name;       // in the command line's --parts list
  std::string_view manifest_flag;     // payload member: the part was selected
  std::string_view manifest_count;    // payload member: the statistics' count
  std::string_view backup_argument;   // the window's create_backup and calculate_env_size
  std::string_view restore_argument;  // the window's execute_restore
};

inline constexpr PartSwitch kPartSwitches[] = {
    {Part::kPlugins, "plugins", "has_plugins", "plugins_count", "backupPlugins",
     "restorePlugins"},
    {Part::kShortcuts, "shortcuts", "has_shortcuts", "shortcuts_count", "backupShortcuts",
     "restoreShortcuts"},
    {Part::kEnvironment, "env", "has_env", "env_count", "backupEnv", "restoreEnv"},
};

// Where one version's carried parts lie: its two data folders and the
// user's template and style folders, which are looked up (in
// PrivatePreferences.json) only when a part first asks for them. For one
// call on one thread.
class VersionFolders {
 public:
  VersionFolders(const SketchUpLocations& locations, std::string version,
                 std::filesystem::path roaming, std::filesystem::path local);

  const SketchUpLocations& locations() const { return locations_; }
  const std::string& version() const { return version_; }
  const std::filesystem::path& roaming() const { return roaming_; }
  const std::filesystem::path& local() const { return local_; }
  const EnvironmentItemFolders& item_folders() const;
  // Settles the template and style folders instead of looking them up (a
  // restore takes them from the preference bytes it loaded).
  void UseItemFolders(EnvironmentItemFolders folders) { item_folders_ = std::move(folders); }

 private:
  const SketchUpLocations& locations_;
  std::string version_;
  std::filesystem::path roaming_;
  std::filesystem::path local_;
  mutable std::optional<EnvironmentItemFolders> item_folders_;
};

// How the statistics count a tree toward its part's count. Either way the
// bytes of the files the backup copies count toward the size.
enum class TreeCount {
  kLoaderScripts,  // the extension loader scripts directly in the folder
  kCarriedFiles,   // every file with the tree's extension
};

// One folder tree a backup copies and a restore replaces.
//
// A tree carries every regular file below its folder with its extension
// (every file when it has none), never anything named for one of SketchUp's
// own extensions (builtin_extensions). A restore keeps exactly the items of
// the old folder the tree does not carry: what no backup holds is never the
// backup's to delete.
struct CarriedTree {
  std::string_view prefix;  // the archive's top folder for the tree
  Part part;
  // The tree's folder in the version.
  std::filesystem::path (*folder)(const VersionFolders& folders);
  std::string_view extension;  // compared ignoring case, without the dot
  std::string_view label;      // the folder in the restore's messages
  TreeCount count;
};

// SketchUp's two preference files.
enum class PreferenceFile { kPrivate, kShared };

struct PreferenceFileRow {
  PreferenceFile file;
  std::string_view name;  // in the version's local or roaming folder
  bool in_local_folder;
  std::string_view subset_entry;  // the archive's root entry with its blocks
  std::string_view label;         // the file in the restore's messages
};

inline constexpr PreferenceFileRow kPreferenceFiles[] = {
    {PreferenceFile::kPrivate, "PrivatePreferences.json", true, "qvl_private_prefs.json",
     "Private"},
    {PreferenceFile::kShared, "SharedPreferences.json", false, "qvl_shared_prefs.json", "Shared"},
};

const PreferenceFileRow& PreferenceFileOf(PreferenceFile file);
std::filesystem::path PreferenceFilePath(const VersionFolders& folders, PreferenceFile file);

// How a preference block is taken out by a backup and put back by a restore.
enum class BlockForm {
  // The value at `place`, copied into the file's subset entry at the same
  // place and put back whole (where the target holds something other than
  // an object on the way, an object takes its place).
  kWholeBlock,
  // At `place` ("/This Computer Only"): "Extensions" whole and the language
  // members of the other sections, never file locations or window
  // placement; put back member by member.
  kExtensionSettings,
  // The default template's bare file name (among the "DefaultTemplate…"
  // members at `place`, one naming a file in the templates folder), carried
  // in the manifest; put back as that file's path in the target's templates
  // folder under the target version's key.
  kDefaultTemplate,
};

// What the statistics take from a block's file.
enum class BlockCount {
  kNothing,
  kShortcuts,  // SketchUp's own Num_Shortcuts; the whole file counts toward the size
};

// One block of a preference file that a backup carries.
struct PreferenceBlock {
  std::string_view name;  // for the reader
  Part part;
  PreferenceFile file;
  std::string_view place;  // JSON pointer into the file
  BlockForm form;
  // A restore puts the block back only when the archive's manifest also
  // says the part was backed up; without, whenever the archive holds it.
  bool needs_manifest_flag;
  BlockCount count;
};

// The tables one backup or restore works from.
struct CarriedParts {
  std::span<const CarriedTree> trees;
  std::span<const PreferenceBlock> blocks;
};

// Plugins, Templates and Styles; the four preference blocks.
const CarriedParts& BuiltInCarriedParts();

// The archive trees a restore writes out: every carried tree, and the
// legacy archives' "data".
std::vector<std::string_view> RestoredTreePrefixes(const CarriedParts& carried);

}  // namespace tidewell
