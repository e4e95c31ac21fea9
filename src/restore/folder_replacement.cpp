#include "restore/folder_replacement.h"

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "restore/entry_extraction.h"
#include "restore/zip_reader.h"

namespace tidewell {

Status ReplaceFolder(FileSystem& file_system, RestoreJournal& journal,
                     const std::filesystem::path& archive_path, const std::filesystem::path& target,
                     std::string_view prefix) {
  const std::filesystem::path folder = NormalTargetFolder(target);
  if (!journal.WasSetAside(folder)) {
    if (Status leftover = CheckNoLeftover(folder); !leftover.ok()) return leftover;
    if (Status moved = journal.SetAside(folder); !moved.ok()) {
      // The marker makes the page explain that a program holds a file there.
      return Error{"[LOCK_ERROR]隔离旧 " + ReplaceInvalidUtf8(PathToUtf8(folder.filename())) +
                   " 文件夹失败: " + moved.message()};
    }
  }

  auto archive = ZipArchive::Open(file_system, archive_path, {"打开档案失败: ", "解析档案失败: "});
  if (!archive.ok()) return archive.status();
  auto placed = ExtractEntries(**archive, file_system, BelowPrefix(prefix, folder, false),
                               {"写入文件失败: ", "拷贝文件内容失败: "});
  if (!placed.ok()) return placed.status();
  // The folder exists afterwards even when the archive has nothing for it.
  if (*placed == 0) (void)file_system.CreateDirectories(folder);
  return Status::Ok();
}

}  // namespace tidewell
