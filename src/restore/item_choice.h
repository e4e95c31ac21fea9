// A restore of some items of a tree instead of the whole tree.
//
// An item is a top-level entry of a tree, counted as the extension inventory
// counts them (ExtensionItemName): an extension's loader `name.rb` and its
// folder `name/` are one item "name"; any other file or folder is an item of
// its own name. A chosen item replaces the target's item of the same name;
// the target's other items stay, as the kept items of a whole restore stay.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "environment/carried_parts.h"
#include "platform/file_system.h"

namespace tidewell {

struct ItemChoice {
  std::set<std::string> items;  // item names as the archive spells them
  // Names are compared without regard to case, for a target folder that
  // finds files that way.
  bool fold_case = false;

  // Whether the top-level entry belongs to a chosen item.
  bool Takes(std::string_view top_level_name, bool is_folder) const;
};

// One item of an archive's restored trees, as the user names it.
struct ArchiveItem {
  std::string_view tree;                     // the tree's prefix: "Plugins", "Templates", "Styles"
  std::string name;                          // the item's name
  std::optional<std::string> display_name;  // an extension's registered name
};

// The items of the archive's trees, each tree's in name order. Fails as
// ZipArchive::Open does.
Result<std::vector<ArchiveItem>> ListArchiveItems(
    FileSystem& file_system, const std::filesystem::path& archive,
    const CarriedParts& carried = BuiltInCarriedParts());

// A restore's chosen items (RestoreRequest::chosen_items) for the items
// `names` names (by name or registered name, without regard to case), or with
// `except` for all items but those. Fails naming a name no item has.
Result<std::map<std::string, std::set<std::string>, std::less<>>> ChooseItems(
    const std::vector<ArchiveItem>& items, std::span<const std::string> names, bool except,
    const CarriedParts& carried = BuiltInCarriedParts());

}  // namespace tidewell
