// A restore of some items of a tree instead of the whole tree.
//
// An item is a top-level entry of a tree, counted as the extension inventory
// counts them (ExtensionItemName): an extension's loader `name.rb` and its
// folder `name/` are one item "name"; any other file or folder is an item of
// its own name. A chosen item replaces the target's item of the same name;
// the target's other items stay, as the kept items of a whole restore stay.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tidewell {

struct ItemChoice {
  std::set<std::string> items;  // item names as the archive spells them
  // Names are compared without regard to case, for a target folder that
  // finds files that way.
  bool fold_case = false;

  // Whether the top-level entry belongs to a chosen item.
  bool Takes(std::string_view top_level_name, bool is_folder) const;
};

}  // namespace tidewell
