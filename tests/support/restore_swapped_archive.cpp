#include "support/restore_swapped_archive.h"

namespace tidewell::testing {

Result<std::unique_ptr<ReadableFile>> SwappedArchiveFileSystem::OpenForReading(
    const std::filesystem::path& path) {
  if (path == archive_ && allowed_-- <= 0) return RealFileSystem().OpenForReading(replacement_);
  return RealFileSystem().OpenForReading(path);
}

Result<std::unique_ptr<WritableFile>> SwappedArchiveFileSystem::CreateFile(
    const std::filesystem::path& path, bool exclusive) {
  return RealFileSystem().CreateFile(path, exclusive);
}

Status SwappedArchiveFileSystem::Rename(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
  return RealFileSystem().Rename(from, to);
}

Status SwappedArchiveFileSystem::CreateDirectories(const std::filesystem::path& path) {
  return RealFileSystem().CreateDirectories(path);
}

Status SwappedArchiveFileSystem::RemoveFile(const std::filesystem::path& path) {
  return RealFileSystem().RemoveFile(path);
}

Status SwappedArchiveFileSystem::RemoveAll(const std::filesystem::path& path) {
  return RealFileSystem().RemoveAll(path);
}

Status SwappedArchiveFileSystem::CopyFile(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  return RealFileSystem().CopyFile(from, to);
}

}  // namespace tidewell::testing
