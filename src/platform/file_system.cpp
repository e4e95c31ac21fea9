/*
 * Builds whole-file reads, writes and replacements on the virtual FileSystem operations. A
 * replacement runs from Begin, which creates a temporary file beside the target, through writes to
 * file(), to Commit, which puts it in place. The destructor goes by committed_: unless the rename
 * succeeded, it closes and removes the temporary file.
 */
#include "platform/file_system.h"

#include "platform/temporary_file.h"

namespace tidewell {

Result<std::string> FileSystem::ReadWholeFile(const std::filesystem::path& path) {
  auto file = OpenForReading(path);
  if (!file.ok()) return file.error();
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    auto count = (*file)->Read(buffer, sizeof buffer);
    if (!count.ok()) return count.error();
    // Only 0 ends the loop; a count below the buffer size may be a source answering in parts.
    if (*count == 0) break;
    content.append(buffer, *count);
  }
  return content;
}

Status FileSystem::WriteWholeFile(const std::filesystem::path& path, std::string_view content) {
  auto file = CreateFile(path);
  if (!file.ok()) return file.error();
  if (Status written = (*file)->Write(content.data(), content.size()); !written.ok()) {
    return written;
  }
  return (*file)->Close();
}

Status FileSystem::ReplaceFile(const std::filesystem::path& path, std::string_view content) {
  auto replacement = FileReplacement::Begin(*this, path);
  if (!replacement.ok()) return replacement.error();
  if (Status written = (*replacement)->file().Write(content.data(), content.size());
      !written.ok()) {
    // Returning destroys the uncommitted replacement, which removes the temporary file.
    return written;
  }
  return (*replacement)->Commit();
}

EntryKind FileSystem::KindOf(const std::filesystem::path& path, LinkHandling links) {
  auto status = StatusOf(path, links);
  return status.ok() ? status->kind : EntryKind::kMissing;
}

Result<std::unique_ptr<FileReplacement>> FileReplacement::Begin(FileSystem& file_system,
                                                                const std::filesystem::path& path) {
  // Followed first, so that the temporary file lands in the real file's folder and the rename
  // replaces that file, not the link.
  std::filesystem::path target = FollowLinks(path);
  for (int attempt = 0;; ++attempt) {
    // Created exclusively, so nothing already there is ever opened.
    std::filesystem::path temporary = target.parent_path() / NewTemporaryFileName();
    auto file = file_system.CreateFile(temporary, /*exclusive=*/true);
    if (!file.ok()) {
      // Only a name already taken is worth another try, and kReport lets a dangling link count as
      // taken. With attempt running from 0 to 8, at most nine names are tried.
      if (attempt < 8 && file_system.KindOf(temporary, LinkHandling::kReport) != EntryKind::kMissing) {
        continue;
      }
      return file.error();
    }
    std::unique_ptr<FileReplacement> replacement(
        new FileReplacement(file_system, std::move(target), std::move(temporary), std::move(*file)));
    // Before any byte is written: a file others may not read stays so.
    std::error_code error;
    const auto old = std::filesystem::status(replacement->target_, error);
    if (!error && std::filesystem::is_regular_file(old)) {
      if (Status kept = file_system.SetPermissions(replacement->temporary_, old.permissions());
          !kept.ok()) {
        return kept.error();
      }
    }
    return replacement;
  }
}

FileReplacement::FileReplacement(FileSystem& file_system, std::filesystem::path target,
                                 std::filesystem::path temporary,
                                 std::unique_ptr<WritableFile> file)
    : file_system_(file_system),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)) {}

FileReplacement::~FileReplacement() {
  if (committed_) return;
  file_.reset();
  // Best effort: the failure being reported matters more than this one.
  (void)file_system_.RemoveFile(temporary_);
}

Status FileReplacement::Commit() {
  // Synced before the rename, or a power loss could leave the target's name on a file without its
  // content.
  if (Status synced = file_->Sync(); !synced.ok()) return synced;
  if (Status closed = file_->Close(); !closed.ok()) return closed;
  file_.reset();
  if (Status renamed = file_system_.Rename(temporary_, target_); !renamed.ok()) return renamed;
  // Set before the folder sync: the new file is in place by now, even if that sync fails.
  committed_ = true;
  return file_system_.SyncFolder(target_.parent_path());
}

}  // namespace tidewell
