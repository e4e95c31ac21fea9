// Listing folders the way the statistics and the backup need it.
//
// Both walks go depth first: a folder's entries come in the order the file
// system lists them (never sorted), and a sub-folder's contents come right
// where the sub-folder is met. Listings go through FileSystem, so on Windows
// they come from Win32 itself (junctions seen as links, paths past MAX_PATH
// listed) and a test can make one fail. Links inside the tree are reported as
// links and never walked into; a link to a file counts as that file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace tidewell {

// One entry met by a walk. For a link, `kind` and `size` are those of what
// it points at (kMissing when that is nothing).
struct WalkEntry {
  std::filesystem::path path;
  EntryKind kind = EntryKind::kOther;
  bool link = false;
  std::uint64_t size = 0;

  bool is_file() const { return kind == EntryKind::kFile; }
};

// A folder a walk could not list, with the system's reason and what kind of
// failure it was (kDenied: the user may not read it; kNotFound: it is gone).
struct UnlistedFolder {
  std::filesystem::path folder;
  std::string reason;
  ErrorKind kind = ErrorKind::kFailed;

  // A folder the user may not read, or one removed while the walk went on:
  // what the walk leaves out without a word. Any other failure (an I/O
  // error, no file descriptors left) means the walk does not see the tree.
  bool skippable() const { return kind == ErrorKind::kDenied || kind == ErrorKind::kNotFound; }
};

// Calls visit(entry) for each entry of `folder`, one level deep. Answers the
// folder when it cannot be listed (missing included).
template <typename Visit>
std::optional<UnlistedFolder> ForEachFolderEntry(FileSystem& file_system,
                                                 const std::filesystem::path& folder,
                                                 Visit&& visit) {
  auto entries = file_system.ListFolder(folder);
  if (!entries.ok()) return UnlistedFolder{folder, entries.message(), entries.kind()};
  for (const FolderEntry& listed : *entries) {
    WalkEntry entry{folder / listed.name, listed.kind, false, listed.size};
    if (listed.kind == EntryKind::kLink) {
      entry.link = true;
      auto target = file_system.StatusOf(entry.path, LinkHandling::kFollow);
      entry.kind = target.ok() ? target->kind : EntryKind::kMissing;
      entry.size = target.ok() ? target->size : 0;
    }
    visit(entry);
  }
  return std::nullopt;
}

// Calls visit(entry) for every entry below `root` (`root` itself is entered
// even when it is a link). For a folder entry, visit's answer decides whether
// the walk descends into it: return false to skip its contents. A sub-folder
// that is skippable() is left out with everything beneath it. Answers `root`
// when it cannot be listed (for any reason: the caller decides), or the first
// sub-folder that could not be listed for another reason; the walk ends there.
template <typename Visit>
std::optional<UnlistedFolder> WalkFolderTree(FileSystem& file_system,
                                             const std::filesystem::path& root, Visit&& visit) {
  std::optional<UnlistedFolder> unlisted;
  std::optional<UnlistedFolder> own =
      ForEachFolderEntry(file_system, root, [&](const WalkEntry& entry) {
        if (unlisted) return;
        const bool descend = visit(entry);
        if (descend && !entry.link && entry.kind == EntryKind::kFolder) {
          auto below = WalkFolderTree(file_system, entry.path, visit);
          if (below && !(below->folder == entry.path && below->skippable())) {
            unlisted = std::move(below);
          }
        }
      });
  return own ? own : unlisted;
}

}  // namespace tidewell
