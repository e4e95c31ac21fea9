/*
 * Turns the tables of carried trees and preference blocks into counts per part and one rounded
 * size. CalculateEnvironmentStatistics resolves the version's folders, then goes through the rows
 * whose part is selected: a tree adds to its part's count and to folder_bytes, a shortcut block
 * adds its file's size to a separate sum. The two sums meet only at the end, in total_mb. The
 * results of the folder walks are dropped, so a failed walk lowers the numbers instead of failing
 * the call.
 */
#include "environment/environment_statistics.h"

#include <array>
#include <cmath>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "environment/builtin_extensions.h"
#include "environment/folder_walk.h"
#include "platform/file_system.h"
#include "platform/tree_scan.h"

namespace tidewell {
namespace {

// Compared with the end of a lower-cased name, so entries must be lower-case. The dot keeps "verb"
// out, and "tool.rbz" matches none of them.
constexpr std::array<std::string_view, 6> kLoaderSuffixes = {".rb",  ".rbs",  ".rbe",
                                                             ".rb!", ".rbs!", ".rbe!"};

bool IsLoaderScriptName(std::string_view name) {
  const std::string lower = ToUnicodeLower(name);
  for (const std::string_view suffix : kLoaderSuffixes) {
    if (lower.ends_with(suffix)) return true;
  }
  return false;
}

std::uint64_t CountLoaderScripts(FileSystem& file_system, const std::filesystem::path& plugins) {
  std::uint64_t count = 0;
  (void)ForEachFolderEntry(file_system, plugins, [&](const WalkEntry& entry) {
    const std::string name = PathToUtf8(entry.path.filename());
    // The built-in test takes the entry's own name, not its path, so a folder above cannot lower
    // the count. A folder called "folder.rb" is no loader either.
    if (IsBuiltInExtensionName(name) || !entry.is_file()) return;
    if (IsLoaderScriptName(name)) ++count;
  });
  return count;
}

// Bytes of every regular file below Plugins that belongs to no built-in
// extension. A built-in component anywhere in the path excludes the file, so
// a matching folder is not entered at all, and a matching component above
// Plugins excludes everything.
std::uint64_t MeasurePlugins(const std::filesystem::path& plugins) {
  if (PathHasBuiltInComponent(plugins)) return 0;
  return SumFileSizes(plugins, [](std::string_view name) { return IsBuiltInExtensionName(name); });
}

// SketchUp's own count in the shortcuts block at `place`, read strictly;
// anything but a non-negative integer counts as no shortcuts.
std::uint64_t ShortcutCount(const Json& shared_preferences, std::string_view place) {
  const Json* count =
      FindJsonPointer(shared_preferences, std::string(place) + "/Num_Shortcuts");
  if (count == nullptr) return 0;
  if (count->is_number_unsigned()) return count->get<std::uint64_t>();
  // Checked before the cast, since -1 cast to unsigned would become a huge count. A 12.0 is a
  // float, matches neither branch and gives 0.
  if (count->is_number_integer() && count->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(count->get<std::int64_t>());
  }
  return 0;
}

}  // namespace

std::uint64_t& EnvironmentStatistics::CountOf(Part part) {
  switch (part) {
    case Part::kPlugins:
      return plugins_count;
    case Part::kShortcuts:
      return shortcuts_count;
    case Part::kEnvironment:
      break;
  }
  return env_count;
}

Json EnvironmentStatistics::ToJson() const {
  return Json{{"env_count", env_count},
              {"plugins_count", plugins_count},
              {"shortcuts_count", shortcuts_count},
              {"total_mb", total_mb}};
}

void CountItems(FileSystem& file_system, const std::filesystem::path& folder,
                std::string_view extension, ItemTally& tally) {
  (void)WalkFolderTree(file_system, folder, [&](const WalkEntry& entry) {
    if (entry.is_file()) {
      // extension() keeps the dot, so it is cut off before comparing. The size test drops "a.",
      // whose extension is a lone dot, and ".skp", which the library treats as a name without an
      // extension.
      const std::string found = PathToUtf8(entry.path.extension());
      if (extension.empty() ||
          (found.size() > 1 &&
           ToUnicodeLower(std::string_view(found).substr(1)) == ToUnicodeLower(extension))) {
        ++tally.count;
        tally.bytes += entry.size;
      }
    }
    return true;
  });
}

Result<EnvironmentStatistics> CalculateEnvironmentStatistics(const SketchUpLocations& locations,
                                                             std::string_view version,
                                                             const PartSelection& selection,
                                                             const CarriedParts& carried) {
  const auto roaming = locations.RoamingDataFolder(version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  // A missing local folder is no error: it becomes an empty path, and blocks kept there are
  // skipped below.
  const auto local = locations.LocalDataFolder(version);
  const VersionFolders folders(locations, std::string(version), *roaming,
                               local.value_or(std::filesystem::path()));

  EnvironmentStatistics statistics;
  std::uint64_t bytes = 0;
  FileSystem& file_system = locations.file_system();
  for (const CarriedTree& tree : carried.trees) {
    if (!selection.Has(tree.part)) continue;
    const std::filesystem::path folder = tree.folder(folders);
    switch (tree.count) {
      case TreeCount::kLoaderScripts:
        // Count and size come from different sets: top-level loaders for the count, files at every
        // depth for the size.
        statistics.CountOf(tree.part) += CountLoaderScripts(file_system, folder);
        statistics.folder_bytes += MeasurePlugins(folder);
        break;
      case TreeCount::kCarriedFiles: {
        ItemTally items;
        CountItems(file_system, folder, tree.extension, items);
        statistics.CountOf(tree.part) += items.count;
        statistics.folder_bytes += items.bytes;
        break;
      }
    }
  }
  for (const PreferenceBlock& block : carried.blocks) {
    if (!selection.Has(block.part) || block.count != BlockCount::kShortcuts) continue;
    if (PreferenceFileOf(block.file).in_local_folder && !local) continue;
    auto text = file_system.ReadWholeFile(PreferenceFilePath(folders, block.file));
    if (text.ok() && IsValidUtf8(*text)) {
      // Added before parsing, so a file that is valid UTF-8 but broken JSON still counts its size
      // and loses only its shortcuts.
      bytes += text->size();
      if (auto document = ParseJson(*text, kOwnFileJsonLimits); document.ok()) {
        statistics.CountOf(block.part) += ShortcutCount(*document, block.place);
      }
    }
  }
  bytes += statistics.folder_bytes;
  // Rounded once, after the bytes are summed: 1,600,100 bytes are 1.53 MiB and give 2, 419,430 are
  // 0.4 and give 0.
  statistics.total_mb = std::round(static_cast<double>(bytes) / (1024.0 * 1024.0));
  return statistics;
}

}  // namespace tidewell
