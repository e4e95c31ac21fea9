#include "restore/item_choice.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "environment/extension_inventory.h"

namespace tidewell {

bool ItemChoice::Takes(std::string_view top_level_name, bool is_folder) const {
  const std::string name = ExtensionItemName(top_level_name, is_folder);
  if (!fold_case) return items.contains(name);
  const std::string folded = ToUnicodeLower(name);
  return std::any_of(items.begin(), items.end(),
                     [&](const std::string& item) { return ToUnicodeLower(item) == folded; });
}

}  // namespace tidewell
