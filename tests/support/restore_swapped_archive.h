// A file system whose archive changes under the restore: the first `allowed`
// openings of `archive` read it, later ones read `replacement` instead (a
// missing path: the file is gone). Everything else is the real file system.
// This is how a test reaches the messages of a restore step that reopens the
// archive after an earlier step read it fine.
#pragma once

#include <filesystem>

#include "platform/file_system.h"

namespace tidewell::testing {

class SwappedArchiveFileSystem final : public ForwardingFileSystem {
 public:
  SwappedArchiveFileSystem(std::filesystem::path archive, int allowed,
                           std::filesystem::path replacement)
      : ForwardingFileSystem(RealFileSystem()),
        archive_(std::move(archive)),
        allowed_(allowed),
        replacement_(std::move(replacement)) {}

  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override;

 private:
  std::filesystem::path archive_;
  int allowed_;
  std::filesystem::path replacement_;
};

}  // namespace tidewell::testing
