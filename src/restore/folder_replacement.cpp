#include "restore/folder_replacement.h"

#include "archive/folder_collector.h"
#include "environment/builtin_extensions.h"
#include "restore/entry_extraction.h"
#include "restore/zip_reader.h"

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

bool HoldsCarriedFile(const std::filesystem::path& folder, std::string_view extension) {
  if (IsBuiltInExtensionName(folder.filename().string())) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (IsRealFolder(entry.path()) ? HoldsCarriedFile(entry.path(), extension)
                                   : IsCarriedFile(entry.path(), extension)) {
      return true;
    }
  }
  return false;
}

void CollectKept(const std::filesystem::path& set_aside, const std::filesystem::path& refilled,
                 const std::filesystem::path& relative, std::string_view extension,
                 std::vector<std::filesystem::path>& kept) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(set_aside / relative, error)) {
    const std::filesystem::path item = relative / entry.path().filename();
    if (!IsRealFolder(entry.path())) {
      if (!IsCarriedFile(entry.path(), extension)) kept.push_back(item);
    } else if (HoldsCarriedFile(entry.path(), extension) || IsRealFolder(refilled / item)) {
      CollectKept(set_aside, refilled, item, extension, kept);
    } else {
      kept.push_back(item);
    }
  }
}

}  // namespace

Status FillFromArchive(FileSystem& file_system, const std::filesystem::path& archive_path,
                       const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view carried_extension) {
  auto archive = ZipArchive::Open(file_system, archive_path, {"打开档案失败: ", "解析档案失败: "});
  if (!archive.ok()) return archive.status();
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
  auto placed = ExtractEntries(**archive, file_system, destination,
                               {"写入文件失败: ", "拷贝文件内容失败: "});
  if (!placed.ok()) return placed.status();
  if (*placed == 0) (void)file_system.CreateDirectories(folder);
  return Status::Ok();
}

std::vector<std::filesystem::path> FindKeptItems(const std::filesystem::path& set_aside,
                                                 const std::filesystem::path& refilled,
                                                 std::string_view carried_extension) {
  std::vector<std::filesystem::path> kept;
  if (IsRealFolder(set_aside)) CollectKept(set_aside, refilled, {}, carried_extension, kept);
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
