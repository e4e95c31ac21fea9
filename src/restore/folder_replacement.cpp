#include "restore/folder_replacement.h"

#include "archive/folder_collector.h"
#include "environment/builtin_extensions.h"
#include "restore/entry_extraction.h"
#include "restore/zip_reader.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool IsRealFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// What the backup takes from such a folder: regular files (links followed)
// with the extension, never below a built-in extension's name.
bool IsCarriedFile(const std::filesystem::path& path, std::string_view extension) {
  const std::string name = path.filename().string();
  std::error_code error;
  return !IsBuiltInExtensionName(name) && std::filesystem::is_regular_file(path, error) &&
         HasFileExtension(name, extension);
}

// The entries of a folder; a folder that cannot be listed is an error, since
// an item overlooked here would be deleted with the set-aside folder.
Result<std::vector<std::filesystem::path>> ListFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    entries.push_back(it->path());
  }
  if (error) return Error{SystemErrorText(error)};
  return entries;
}

Result<bool> HoldsCarriedFile(const std::filesystem::path& folder, std::string_view extension) {
  if (IsBuiltInExtensionName(folder.filename().string())) return false;
  auto entries = ListFolder(folder);
  if (!entries.ok()) return entries.status();
  for (const auto& entry : *entries) {
    if (!IsRealFolder(entry)) {
      if (IsCarriedFile(entry, extension)) return true;
      continue;
    }
    auto holds = HoldsCarriedFile(entry, extension);
    if (!holds.ok() || *holds) return holds;
  }
  return false;
}

Status CollectKept(const std::filesystem::path& set_aside, const std::filesystem::path& refilled,
                   const std::filesystem::path& relative, std::string_view extension,
                   std::vector<std::filesystem::path>& kept) {
  auto entries = ListFolder(set_aside / relative);
  if (!entries.ok()) return entries.status();
  for (const auto& entry : *entries) {
    const std::filesystem::path item = relative / entry.filename();
    if (!IsRealFolder(entry)) {
      if (!IsCarriedFile(entry, extension)) kept.push_back(item);
      continue;
    }
    auto holds = HoldsCarriedFile(entry, extension);
    if (!holds.ok()) return holds.status();
    if (*holds || IsRealFolder(refilled / item)) {
      if (Status collected = CollectKept(set_aside, refilled, item, extension, kept);
          !collected.ok()) {
        return collected;
      }
    } else {
      kept.push_back(item);
    }
  }
  return Status::Ok();
}

}  // namespace

Status FillFromArchive(ZipArchive& archive, FileSystem& file_system,
                       const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view carried_extension) {
  EntryDestination destination = BelowPrefix(prefix, folder, false);
  if (!carried_extension.empty()) {
    destination = [below = std::move(destination), extension = std::string(carried_extension)](
                      const EntryPath& entry) -> std::optional<std::filesystem::path> {
      if (!entry.is_directory && !HasFileExtension(entry.components.back(), extension)) {
        return std::nullopt;
      }
      return below(entry);
    };
  }
  auto placed =
      ExtractEntries(archive, file_system, destination, {"写入文件失败: ", "拷贝文件内容失败: "});
  if (!placed.ok()) return placed.status();
  if (*placed == 0) (void)file_system.CreateDirectories(folder);
  return Status::Ok();
}

Result<std::vector<std::filesystem::path>> FindKeptItems(const std::filesystem::path& set_aside,
                                                         const std::filesystem::path& refilled,
                                                         std::string_view carried_extension) {
  std::vector<std::filesystem::path> kept;
  if (!IsRealFolder(set_aside)) return kept;
  if (Status collected = CollectKept(set_aside, refilled, {}, carried_extension, kept);
      !collected.ok()) {
    return collected;
  }
  return kept;
}

Status MoveKeptItems(FileSystem& file_system, const std::filesystem::path& set_aside,
                     const std::filesystem::path& refilled,
                     const std::vector<std::filesystem::path>& kept) {
  for (const auto& item : kept) {
    const std::filesystem::path to = refilled / item;
    if (Exists(to)) {
      if (Status removed = file_system.RemoveAll(to); !removed.ok()) return removed;
    } else if (!IsRealFolder(to.parent_path())) {
      if (Status created = file_system.CreateDirectories(to.parent_path()); !created.ok()) {
        return created;
      }
    }
    if (Status moved = file_system.Rename(set_aside / item, to); !moved.ok()) return moved;
  }
  return Status::Ok();
}

}  // namespace tidewell
