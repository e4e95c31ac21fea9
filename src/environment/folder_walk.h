// Listing folders the way the statistics and the backup need it.
//
// Both walks go depth first: a folder's entries come in the order the file
// system lists them (never sorted), and a sub-folder's contents come right
// where the sub-folder is met. Links inside the tree are reported as links and
// never followed. Anything that cannot be read (a folder without access, an
// entry that vanished) is skipped silently with whatever lies beneath it.
#pragma once

#include <filesystem>
#include <system_error>

namespace tidewell {

// Calls visit(entry) for each entry of `folder`, one level deep.
template <typename Visit>
void ForEachFolderEntry(const std::filesystem::path& folder, Visit&& visit) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
    visit(*it);
  }
}

// Calls visit(entry) for every entry below `root` (`root` itself is entered
// even when it is a link). For a folder entry, visit's answer decides whether
// the walk descends into it: return false to skip its contents.
template <typename Visit>
void WalkFolderTree(const std::filesystem::path& root, Visit&& visit) {
  ForEachFolderEntry(root, [&](const std::filesystem::directory_entry& entry) {
    const bool descend = visit(entry);
    std::error_code error;
    if (descend && !entry.is_symlink(error) && entry.is_directory(error)) {
      WalkFolderTree(entry.path(), visit);
    }
  });
}

}  // namespace tidewell
