// A file system whose archive changes under the restore: the first `allowed`
// openings of `archive` read it, later ones read `replacement` instead (a
// missing path: the file is gone). Everything else is the real file system.
// This is how a test reaches the messages of a restore step that reopens the
// archive after an earlier step read it fine.
#pragma once

#include <filesystem>

#include "platform/file_system.h"

namespace tidewell::testing {

class SwappedArchiveFileSystem final : public FileSystem {
 public:
  SwappedArchiveFileSystem(std::filesystem::path archive, int allowed,
                           std::filesystem::path replacement)
      : archive_(std::move(archive)), allowed_(allowed), replacement_(std::move(replacement)) {}

  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override;
  Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                   bool exclusive) override;
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status CreateDirectories(const std::filesystem::path& path) override;
  Status RemoveFile(const std::filesystem::path& path) override;
  Status RemoveAll(const std::filesystem::path& path) override;
  Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;

 private:
  std::filesystem::path archive_;
  int allowed_;
  std::filesystem::path replacement_;
};

}  // namespace tidewell::testing
