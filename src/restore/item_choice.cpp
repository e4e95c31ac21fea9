/*
 * Lists the items an archive's trees hold, picks those a user names, and tells whether an entry
 * belongs to a chosen item. ListArchiveItems feeds ChooseItems, whose result maps each tree's
 * prefix to item names, and Takes tests an entry against such a set. Listing and matching both
 * spell items through ExtensionItemName, so the two must keep using the same rule.
 */
#include "restore/item_choice.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "environment/extension_inventory.h"
#include "restore/archive_extensions.h"
#include "restore/entry_path.h"
#include "restore/zip_reader.h"

namespace tidewell {

bool ItemChoice::Takes(std::string_view top_level_name, bool is_folder) const {
  const std::string name = ExtensionItemName(top_level_name, is_folder);
  if (!fold_case) return items.contains(name);
  // The set is ordered by exact spelling, so a lookup that ignores case has to fold and compare
  // the items one by one.
  const std::string folded = ToUnicodeLower(name);
  return std::any_of(items.begin(), items.end(),
                     [&](const std::string& item) { return ToUnicodeLower(item) == folded; });
}

Result<std::vector<ArchiveItem>> ListArchiveItems(FileSystem& file_system,
                                                  const std::filesystem::path& archive,
                                                  const CarriedParts& carried) {
  auto extensions = ReadArchiveExtensions(file_system, archive);
  if (!extensions.ok()) return extensions.error();
  auto opened = ZipArchive::Open(file_system, archive);
  if (!opened.ok()) return opened.error();
  std::map<std::string, std::set<std::string>, std::less<>> names;
  for (std::uint64_t index = 0; index < (*opened)->EntryCount(); ++index) {
    const auto entry = ParseEntryPath((*opened)->EntryName(index));
    // Entries directly in the archive's root, and a tree's own folder entry, name no item. A third
    // component proves the second is a folder even without an entry of its own:
    // "Templates/Office/Plan.skp" gives the folder item "Office".
    if (!entry || entry->components.size() < 2) continue;
    names[entry->components[0]].insert(
        ExtensionItemName(entry->components[1], entry->is_directory || entry->components.size() > 2));
  }
  std::vector<ArchiveItem> items;
  for (const CarriedTree& tree : carried.trees) {
    if (tree.part == Part::kPlugins) {  // its items are extensions, with registered names
      for (const ExtensionItem& extension : *extensions) {
        if (!extension.built_in) {
          items.push_back({tree.prefix, extension.name, extension.registration.display_name});
        }
      }
      continue;
    }
    for (const std::string& name : names[std::string(tree.prefix)]) items.push_back({tree.prefix, name, {}});
  }
  return items;
}

Result<std::map<std::string, std::set<std::string>, std::less<>>> ChooseItems(
    const std::vector<ArchiveItem>& items, std::span<const std::string> names, bool except,
    const CarriedParts& carried) {
  std::map<std::string, std::set<std::string>, std::less<>> chosen;
  // Every carried tree gets a set, so one with nothing chosen is present and empty rather than
  // absent.
  for (const CarriedTree& tree : carried.trees) chosen[std::string(tree.prefix)];
  std::set<const ArchiveItem*> named;
  for (const std::string& name : names) {
    const std::string folded = ToUnicodeLower(name);
    bool found = false;
    // No early exit: a name shared by several items, even in different trees, picks them all.
    for (const ArchiveItem& item : items) {
      if (ToUnicodeLower(item.name) == folded ||
          (item.display_name && ToUnicodeLower(*item.display_name) == folded)) {
        named.insert(&item);
        found = true;
      }
    }
    if (!found) {
      return Error{"档案中没有名为 \"" + ReplaceInvalidUtf8(name) +
                       "\" 的插件、模板或样式（可用 tidewell-cli inspect 查看档案中的插件）",
                   ErrorKind::kNotFound};
    }
  }
  for (const ArchiveItem& item : items) {
    // Without except the named items pass (true != false); with it the unnamed ones do (false !=
    // true).
    if (named.contains(&item) != except) chosen[std::string(item.tree)].insert(item.name);
  }
  return chosen;
}

}  // namespace tidewell
