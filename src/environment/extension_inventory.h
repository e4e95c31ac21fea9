// What the extensions in a Plugins tree are, read without running any of
// them: the same for an archive's Plugins entries and a folder on disk.
//
// SketchUp loads each top-level loader `name.rb` (`.rbe`/`.rbs` when
// encrypted), which registers its extension with
//   SketchupExtension.new("Display name", "name/main")
// and sets `.version = "…"` and `.creator = "…"` on it; the extension's files
// lie in the folder `name/` beside it. The registration is read as text:
// string literals, and constants assigned a string literal in the same file,
// are taken; anything else (a method call, interpolation) stays unknown.
// Compiled parts (`.so`, `.bundle`, `.dll`) are found by name, and the Ruby
// they were built for by the version folders they lie in (`2.7/`, `3.2/`).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace tidewell {

// A loader is read up to this size; the registration sits at its top.
inline constexpr std::size_t kMaxLoaderTextSize = 256 * 1024;

// What a loader registers; each field nothing where it is not a literal.
struct LoaderRegistration {
  std::optional<std::string> display_name;
  std::optional<std::string> version;
  std::optional<std::string> creator;
};

LoaderRegistration ReadLoaderRegistration(std::string_view loader_text);

// One top-level item of a Plugins tree: an extension (its loader and its
// folder together) or a file or folder of its own.
struct ExtensionItem {
  std::string name;                  // the loader's name without suffix, else the item's own
  std::optional<std::string> loader; // the loader file's name ("name.rb"), when there is one
  LoaderRegistration registration;   // empty for an encrypted or missing loader
  bool encrypted = false;            // loaded from .rbe or .rbs
  bool compiled = false;             // carries .so, .bundle or .dll files
  std::vector<std::string> ruby_versions;  // of the version folders holding them, sorted
  bool built_in = false;             // one of SketchUp's own extensions
};

// The items of a Plugins tree from the relative paths of its files ("a.rb",
// "a/lib/3.2/x.so"; folders end in '/' and may be left out), in name order.
// `loader_text` answers a top-level loader's text (at most kMaxLoaderTextSize
// bytes) or nothing when it cannot be read.
// The item a top-level entry of a Plugins tree belongs to: a loader file's
// name without its suffix (so "a.rb" and the folder "a" are one item "a"),
// otherwise the entry's own name.
std::string ExtensionItemName(std::string_view top_level_name, bool is_folder);

// An item as the command line's --json and the window show it: name, loader,
// display_name, version, creator (null where unknown), encrypted, compiled,
// ruby_versions.
Json ExtensionItemJson(const ExtensionItem& item);

std::vector<ExtensionItem> TakeExtensionInventory(
    std::span<const std::string> relative_paths,
    const std::function<std::optional<std::string>(const std::string& loader)>& loader_text);

}  // namespace tidewell
