/*
 * Refills a folder from the tree an archive holds under a prefix, and works out beforehand what
 * that will change. One test, RefillPlaces, decides which entries belong to a tree, so counting,
 * previewing, checking and writing agree on the same set. ListRefillPaths feeds CheckRefillFits,
 * which has to run before the first change. For a replacement, the old folder is set aside and
 * FillFromArchive writes the new one; FindKeptItems then compares the two, and MoveKeptItems
 * carries over what the backup does not cover. A merge lets existing files the archive does not
 * name stay where they are. No state is held between calls: paths, lists and the optional item
 * choice come from the caller.
 */
#include "restore/folder_replacement.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "archive/folder_collector.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "environment/builtin_extensions.h"
#include "platform/system_error.h"
#include "restore/entry_extraction.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

bool Exists(FileSystem& file_system, const std::filesystem::path& path) {
  // The link itself is asked about, not its target, so a link whose target is gone still counts as
  // something in the way.
  return file_system.KindOf(path, LinkHandling::kReport) != EntryKind::kMissing;
}

// A folder that is no link: a linked folder (on Windows also a junction) is
// replaced or kept as the link it is, never walked into.
bool IsRealFolder(FileSystem& file_system, const std::filesystem::path& path) {
  return file_system.KindOf(path, LinkHandling::kReport) == EntryKind::kFolder;
}

// What the backup takes from such a folder: regular files (links followed)
// with the extension (any, when none is given), never below a built-in
// extension's name.
bool IsCarriedFile(FileSystem& file_system, const std::filesystem::path& path,
                   std::string_view extension) {
  const std::string name = PathToUtf8(path.filename());
  // The default link handling looks through links: a link to a regular file can be carried, a link
  // to a folder cannot.
  return !IsBuiltInExtensionName(name) && file_system.KindOf(path) == EntryKind::kFile &&
         (extension.empty() || HasFileExtension(name, extension));
}

// The entries of a folder; a folder that cannot be listed is an error, since
// an item overlooked here would be deleted with the set-aside folder.
Result<std::vector<std::filesystem::path>> ListFolder(FileSystem& file_system,
                                                      const std::filesystem::path& folder) {
  auto listed = file_system.ListFolder(folder);
  if (!listed.ok()) return listed.error();
  std::vector<std::filesystem::path> entries;
  for (const FolderEntry& entry : *listed) entries.push_back(folder / entry.name);
  return entries;
}

// Searches depth first and stops at the first carried file. The name test comes before the
// listing, so a built-in extension's folder answers false even if it is full of matching files. A
// folder that cannot be listed fails the whole search instead of counting as empty.
Result<bool> HoldsCarriedFile(FileSystem& file_system, const std::filesystem::path& folder,
                              std::string_view extension) {
  if (IsBuiltInExtensionName(PathToUtf8(folder.filename()))) return false;
  auto entries = ListFolder(file_system, folder);
  if (!entries.ok()) return entries.error();
  for (const auto& entry : *entries) {
    if (!IsRealFolder(file_system, entry)) {
      if (IsCarriedFile(file_system, entry, extension)) return true;
      continue;
    }
    auto holds = HoldsCarriedFile(file_system, entry, extension);
    // Passes on both an error and a hit; only a clean "no" moves on to the next entry.
    if (!holds.ok() || *holds) return holds;
  }
  return false;
}

// Whether the refilled folder has a folder at a path relative to it.
using RefilledFolderTest = std::function<bool(const std::filesystem::path& relative)>;

// Adds to `kept` the paths, relative to `set_aside`, that have to survive the replacement. An item
// is listed either whole or through single items inside it, never both, so the later moves cannot
// overlap. With rb files carried, a folder "docs" holding only notes.txt is kept as "docs", while
// "mix" holding x.rb and notes.txt gives "mix/notes.txt" and lets x.rb go.
Status CollectKept(FileSystem& file_system, const std::filesystem::path& set_aside,
                   const RefilledFolderTest& refilled_has, const std::filesystem::path& relative,
                   std::string_view extension, const ItemChoice* choice,
                   std::vector<std::filesystem::path>& kept) {
  auto entries = ListFolder(file_system, set_aside / relative);
  if (!entries.ok()) return entries.error();
  for (const auto& entry : *entries) {
    const std::filesystem::path item = relative / entry.filename();
    // An item the restore does not take stays as it is.
    if (choice != nullptr && relative.empty() &&
        !choice->Takes(PathToUtf8(entry.filename()), IsRealFolder(file_system, entry))) {
      kept.push_back(item);
      continue;
    }
    // SketchUp's own extensions are in no backup: they stay whole, whatever
    // the archive holds under their names.
    if (IsBuiltInExtensionName(PathToUtf8(entry.filename()))) {
      kept.push_back(item);
      continue;
    }
    if (!IsRealFolder(file_system, entry)) {
      // A linked folder ends up here too and is kept as a link, since it is never a carried file.
      if (!IsCarriedFile(file_system, entry, extension)) kept.push_back(item);
      continue;
    }
    auto holds = HoldsCarriedFile(file_system, entry, extension);
    if (!holds.ok()) return holds.error();
    // A folder the refill also has must be walked even without a carried file inside: kept whole,
    // it would make MoveKeptItems delete the refilled folder of that name. An empty folder the
    // refill lacks is kept as it is.
    if (*holds || refilled_has(item)) {
      // The choice applies to top-level items only, so it is dropped below them: whatever lies
      // inside a taken folder is taken with it.
      if (Status collected =
              CollectKept(file_system, set_aside, refilled_has, item, extension, nullptr, kept);
          !collected.ok()) {
        return collected;
      }
    } else {
      kept.push_back(item);
    }
  }
  return Status::Ok();
}

Result<std::vector<std::filesystem::path>> FindKept(FileSystem& file_system,
                                                    const std::filesystem::path& set_aside,
                                                    const RefilledFolderTest& refilled_has,
                                                    std::string_view carried_extension,
                                                    const ItemChoice* choice) {
  std::vector<std::filesystem::path> kept;
  // A missing folder, or one that is a link, has nothing to carry over; that is an empty list, not
  // an error.
  if (!IsRealFolder(file_system, set_aside)) return kept;
  if (Status collected = CollectKept(file_system, set_aside, refilled_has, {},
                                     carried_extension, choice, kept);
      !collected.ok()) {
    return collected.error();
  }
  return kept;
}

// Whether FillFromArchive writes the entry (a folder entry included).
bool RefillPlaces(const EntryPath& entry, std::string_view prefix,
                  std::string_view carried_extension, const ItemChoice* choice) {
  // Two components are the least, because the prefix alone names the folder itself. The choice is
  // asked about the second one, and anything deeper makes that a folder: for prefix "P",
  // "P/a/b.rb" asks about folder "a" and "P/a.rb" about file "a.rb". Folder entries pass whatever
  // the carried extension is.
  return entry.components.size() >= 2 && entry.components.front() == prefix &&
         (entry.is_directory || carried_extension.empty() ||
          HasFileExtension(entry.components.back(), carried_extension)) &&
         (choice == nullptr ||
          choice->Takes(entry.components[1], entry.is_directory || entry.components.size() > 2));
}

// Where FillFromArchive puts each entry.
EntryDestination RefillDestination(std::string_view prefix, const std::filesystem::path& folder,
                                   std::string_view carried_extension, const ItemChoice* choice) {
  // The prefix and extension are copied into strings because the returned function may outlive the
  // views. `choice` is held as a bare pointer, so it has to live as long as the function does.
  return [below = BelowPrefix(prefix, folder, false), prefix = std::string(prefix),
          extension = std::string(carried_extension),
          choice](const EntryPath& entry) -> std::optional<std::filesystem::path> {
    if (!RefillPlaces(entry, prefix, extension, choice)) return std::nullopt;
    return below(entry);
  };
}

std::string RelativeText(const std::filesystem::path& relative) {
  // Incoming, existing and kept paths are matched as this text, so they all have to go through
  // here: generic form separates with forward slashes on Windows as well.
  return ReplaceInvalidUtf8(GenericPathToUtf8(relative));
}

// Every item of the folder that is not itself a folder (links are not
// followed), relative to it, with its size.
Status ListFiles(FileSystem& file_system, const std::filesystem::path& folder,
                 const std::filesystem::path& relative, std::map<std::string, std::uint64_t>& files) {
  auto entries = file_system.ListFolder(folder / relative);
  if (!entries.ok()) return entries.error();
  for (const FolderEntry& entry : *entries) {
    const std::filesystem::path item = relative / entry.name;
    // Folders are walked but not recorded, so an empty one never shows up as a change.
    if (entry.kind == EntryKind::kFolder) {
      if (Status listed = ListFiles(file_system, folder, item, files); !listed.ok()) return listed;
      continue;
    }
    std::uint64_t size = entry.size;
    // A link is listed under its own path with its target's size; one whose target cannot be read
    // still counts, with size 0.
    if (entry.kind == EntryKind::kLink) {
      auto target = file_system.StatusOf(folder / item, LinkHandling::kFollow);
      size = target.ok() ? target->size : 0;
    }
    files[RelativeText(item)] = size;
  }
  return Status::Ok();
}

}  // namespace

Status FillFromArchive(ZipArchive& archive, FileSystem& file_system,
                       const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view carried_extension, ProgressMeter* meter,
                       std::stop_token stop, const ItemChoice* choice) {
  auto placed = ExtractEntries(archive, file_system,
                               RefillDestination(prefix, folder, carried_extension, choice),
                     {"写入文件失败: ", "拷贝文件内容失败: "}, meter, prefix, std::move(stop));
  if (!placed.ok()) return placed.error();
  // With nothing placed, no entry has brought the folder into being, so it is created here for an
  // empty tree.
  if (*placed == 0) (void)file_system.CreateDirectories(folder);
  return Status::Ok();
}

std::vector<RefillCount> CountRefills(const ZipArchive& archive,
                                      std::span<const RefillTree> trees) {
  // One count per tree, at the same index as in `trees`; a tree without matching entries stays at
  // zero.
  std::vector<RefillCount> counts(trees.size());
  for (std::uint64_t index = 0; index < archive.EntryCount(); ++index) {
    const auto entry = ParseEntryPath(archive.EntryName(index));
    if (!entry || entry->is_directory) continue;
    // An entry's first component names the one tree it can belong to.
    for (std::size_t i = 0; i < trees.size(); ++i) {
      if (!RefillPlaces(*entry, trees[i].prefix, trees[i].carried_extension, trees[i].choice)) {
        continue;
      }
      ++counts[i].files;
      counts[i].bytes += archive.EntrySize(index);
      break;
    }
  }
  return counts;
}

namespace {

// Calls file(index, relative) for each file entry of the tree `prefix` that a
// refill writes, `relative` being its path below the folder, and
// folder(relative) for every folder extraction creates on the way to an entry.
template <typename File, typename Folder>
void ForEachIncoming(const ZipArchive& archive, std::string_view prefix,
                     std::string_view carried_extension, const ItemChoice* choice, File&& file,
                     Folder&& folder) {
  // Placed below an empty root, an entry's destination is its path below
  // the folder.
  const EntryDestination destination = RefillDestination(prefix, {}, carried_extension, choice);
  for (std::uint64_t index = 0; index < archive.EntryCount(); ++index) {
    const auto entry = ParseEntryPath(archive.EntryName(index));
    if (!entry) continue;
    const auto relative = destination(*entry);
    if (!relative) continue;
    // Walks upwards until the path is empty: "a/b/c.rb" reports "a/b", then "a", then the file.
    // Siblings report the same parents again, so callers collect them in sets.
    for (auto parent = entry->is_directory ? *relative : relative->parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      folder(parent);
    }
    if (!entry->is_directory) file(index, *relative);
  }
}

}  // namespace

Result<RefillPreview> PreviewRefill(FileSystem& file_system, const ZipArchive& archive,
                                    const std::filesystem::path& folder, std::string_view prefix,
                                    std::string_view carried_extension, bool merge,
                                    const ItemChoice* choice) {
  RefillPreview preview;
  // Each incoming path's size and entry.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> incoming;
  std::set<std::string> incoming_folders;
  ForEachIncoming(
      archive, prefix, carried_extension, choice,
      [&](std::uint64_t index, const std::filesystem::path& relative) {
        const std::uint64_t size = archive.EntrySize(index);
        ++preview.incoming.files;
        preview.incoming.bytes += size;
        // A later entry with the same path text takes the earlier one's place, so it yields one
        // change although both are in the totals.
        incoming[RelativeText(relative)] = {size, index};
      },
      [&](const std::filesystem::path& folder) { incoming_folders.insert(RelativeText(folder)); });

  std::map<std::string, std::uint64_t> existing;
  std::vector<std::filesystem::path> kept;
  if (merge) {
    // Only what the archive writes is looked at: the rest of a folder of the
    // user's own stays as it is, however large.
    for (const auto& [path, incoming_file] : incoming) {
      auto status = file_system.StatusOf(folder / PathFromUtf8(path), LinkHandling::kFollow);
      if (!status.ok()) return status.error();
      if (status->kind != EntryKind::kMissing) existing[path] = status->size;
    }
  } else if (IsRealFolder(file_system, folder)) {
    if (Status listed = ListFiles(file_system, folder, {}, existing); !listed.ok()) return listed.error();
    auto found = FindKept(
        file_system, folder,
        [&](const std::filesystem::path& item) {
          return incoming_folders.contains(RelativeText(item));
        },
        carried_extension, choice);
    if (!found.ok()) return found.error();
    kept = std::move(*found);
  }
  const auto is_kept = [&](const std::string& path) {
    return std::any_of(kept.begin(), kept.end(), [&](const std::filesystem::path& item) {
      const std::string text = RelativeText(item);
      // The slash keeps the match to whole names: a kept "tools" covers "tools/a.rb" but not
      // "tools2/a.rb".
      return path == text || path.starts_with(text + "/");
    });
  };
  for (const auto& [path, incoming_file] : incoming) {
    const auto [size, index] = incoming_file;
    const auto old = existing.find(path);
    if (old == existing.end()) {
      preview.changes.push_back({PlannedFileChange::Kind::kAdded, path, 0, size, index});
    } else {
      preview.changes.push_back(
          {PlannedFileChange::Kind::kReplaced, path, old->second, size, index});
    }
  }
  for (const auto& [path, size] : existing) {
    // A file is lost only in a replacement, and only if the archive does not bring it and no kept
    // item covers it.
    if (!merge && !incoming.contains(path) && !is_kept(path)) {
      preview.changes.push_back({PlannedFileChange::Kind::kRemoved, path, size, 0});
    }
  }
  // Groups the changes by kind; being stable, the sort leaves the maps' path order intact within a
  // group.
  std::stable_sort(
      preview.changes.begin(), preview.changes.end(),
      [](const PlannedFileChange& a, const PlannedFileChange& b) { return a.kind < b.kind; });
  return preview;
}

RefillPaths ListRefillPaths(const ZipArchive& archive, std::string_view prefix,
                            std::string_view carried_extension, const ItemChoice* choice) {
  RefillPaths paths;
  std::set<std::filesystem::path> files;
  std::set<std::filesystem::path> folders;
  ForEachIncoming(
      archive, prefix, carried_extension, choice,
      [&](std::uint64_t, const std::filesystem::path& relative) { files.insert(relative); },
      [&](const std::filesystem::path& folder) { folders.insert(folder); });
  paths.files.assign(files.begin(), files.end());
  // A parent sorts before its children.
  paths.folders.assign(folders.begin(), folders.end());
  // Orders by depth, so "a", "a/x", "b" becomes "a", "b", "a/x". CheckRefillFits walks this order
  // and so reports the shallowest clash first.
  std::stable_sort(paths.folders.begin(), paths.folders.end(),
                   [](const std::filesystem::path& a, const std::filesystem::path& b) {
                     return std::distance(a.begin(), a.end()) < std::distance(b.begin(), b.end());
                   });
  return paths;
}

// Only looks and changes nothing. Its messages tell the user that nothing has been changed yet, so
// it belongs before any write.
Status CheckRefillFits(FileSystem& file_system, const std::filesystem::path& folder,
                       const RefillPaths& paths, std::string_view carried_extension, bool merge) {
  const auto named = [&](const std::filesystem::path& relative) {
    return ReplaceInvalidUtf8(PathToUtf8(folder / relative));
  };
  for (const auto& relative : paths.folders) {
    const std::filesystem::path path = folder / relative;
    const EntryKind kind = file_system.KindOf(path, LinkHandling::kReport);
    // The second query follows links: a link to a folder can stand where the archive needs a
    // folder.
    if (kind == EntryKind::kMissing || file_system.KindOf(path) == EntryKind::kFolder) continue;
    // Replacing a folder takes along a file the backup carries; any other
    // would be kept and win over the restored folder.
    if (!merge && !IsBuiltInExtensionName(PathToUtf8(path.filename())) &&
        IsCarriedFile(file_system, path, carried_extension)) {
      continue;
    }
    return Error{"无法恢复: " + named(relative) +
                 " 是一个文件，而档案要在这里恢复同名文件夹。本次恢复没有做任何更改，"
                 "请将该文件改名或移走后再试。"};
  }
  if (!merge) return Status::Ok();
  for (const auto& relative : paths.files) {
    // The link is not followed here, so only a real folder blocks a file.
    if (file_system.KindOf(folder / relative, LinkHandling::kReport) == EntryKind::kFolder) {
      return Error{"无法恢复: " + named(relative) +
                   " 是一个文件夹，而档案要在这里恢复同名文件。本次恢复没有做任何更改，"
                   "请将该文件夹改名或移走后再试。"};
    }
  }
  return Status::Ok();
}

// Call this once the refill is complete: a folder not yet written to `refilled` would count as
// absent, and its old counterpart could be kept whole and later replace it.
Result<std::vector<std::filesystem::path>> FindKeptItems(FileSystem& file_system,
                                                         const std::filesystem::path& set_aside,
                                                         const std::filesystem::path& refilled,
                                                         std::string_view carried_extension,
                                                         const ItemChoice* choice) {
  return FindKept(
      file_system, set_aside,
      [&](const std::filesystem::path& item) { return IsRealFolder(file_system, refilled / item); },
      carried_extension, choice);
}

// Takes the list from FindKeptItems for the same two folders. The first failure ends it, with
// earlier items already moved and later ones still in `set_aside`.
Status MoveKeptItems(FileSystem& file_system, const std::filesystem::path& set_aside,
                     const std::filesystem::path& refilled,
                     const std::vector<std::filesystem::path>& kept) {
  for (const auto& item : kept) {
    const std::filesystem::path to = refilled / item;
    if (Exists(file_system, to)) {
      // The kept item wins over whatever the refill wrote at its path, such as archive content
      // under a built-in extension's name.
      if (Status removed = file_system.RemoveAll(to); !removed.ok()) return removed;
    } else if (!IsRealFolder(file_system, to.parent_path())) {
      if (Status created = file_system.CreateDirectories(to.parent_path()); !created.ok()) {
        return created;
      }
    }
    if (Status moved = file_system.Rename(set_aside / item, to); !moved.ok()) return moved;
  }
  return Status::Ok();
}

}  // namespace tidewell
