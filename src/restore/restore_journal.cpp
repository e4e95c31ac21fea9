#include "restore/restore_journal.h"
#include "base/path_text.h"

#include <algorithm>

namespace tidewell {
namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::filesystem::path NormalTargetFolder(const std::filesystem::path& target) {
  std::filesystem::path normal = target.lexically_normal();
  // "D:\Work\MyTemplates\" names the folder MyTemplates, not an empty name
  // inside it.
  while (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

std::filesystem::path SetAsideFolderOf(const std::filesystem::path& target) {
  const std::filesystem::path normal = NormalTargetFolder(target);
  std::filesystem::path name = normal.filename();
  name += "_qvlbak_temp";
  return normal.parent_path() / name;
}

Status CheckNoLeftover(const std::filesystem::path& target) {
  const std::filesystem::path set_aside = SetAsideFolderOf(target);
  if (!Exists(set_aside)) return Status::Ok();
  return Error{"发现上次未完成的恢复留下的文件夹 " + PathToUtf8(set_aside) +
               "，其中可能保存着您原来的数据。为避免覆盖，本次恢复没有做任何更改。"
               "请检查该文件夹，将其移走或删除后再试。"};
}

RestoreJournal::~RestoreJournal() {
  if (!finished_) RollBack();
}

Status RestoreJournal::SetAside(const std::filesystem::path& target) {
  const std::filesystem::path normal = NormalTargetFolder(target);
  Change change{Change::Kind::kFolder, normal, Exists(normal), std::nullopt};
  if (change.existed) {
    if (Status moved = file_system_.Rename(normal, SetAsideFolderOf(normal)); !moved.ok()) {
      return moved;
    }
  }
  changes_.push_back(std::move(change));
  return Status::Ok();
}

bool RestoreJournal::WasSetAside(const std::filesystem::path& target) const {
  const std::filesystem::path normal = NormalTargetFolder(target);
  return std::any_of(changes_.begin(), changes_.end(), [&](const Change& change) {
    return change.kind == Change::Kind::kFolder && change.path == normal;
  });
}

Status RestoreJournal::WriteFile(const std::filesystem::path& file, std::string_view content,
                                 std::optional<std::string> previous) {
  // Recorded first: a write that fails half-way has already spoiled the file.
  changes_.push_back({Change::Kind::kFile, file, false, std::move(previous)});
  return file_system_.WriteWholeFile(file, content);
}

void RestoreJournal::RollBack() {
  finished_ = true;
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
    if (change->kind == Change::Kind::kFile) {
      if (change->previous_content) {
        (void)file_system_.WriteWholeFile(change->path, *change->previous_content);
      } else {
        (void)file_system_.RemoveFile(change->path);
      }
      continue;
    }
    (void)file_system_.RemoveAll(change->path);
    const std::filesystem::path set_aside = SetAsideFolderOf(change->path);
    if (change->existed && Exists(set_aside)) {
      (void)file_system_.Rename(set_aside, change->path);
    }
  }
  changes_.clear();
}

void RestoreJournal::Commit() {
  finished_ = true;
  for (const Change& change : changes_) {
    if (change.kind == Change::Kind::kFolder && change.existed) {
      (void)file_system_.RemoveAll(SetAsideFolderOf(change.path));
    }
  }
  changes_.clear();
}

}  // namespace tidewell
