// A FileSystem that behaves like the real one until told to fail: the way
// tests make "disk full", "file locked" or "rename refused" happen as root.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tidewell::testing {

enum class FileOperation {
  kOpenForReading,
  kRead,  // reading from a file that opened fine
  kCreateFile,
  kWrite,  // Write or WriteAt on a file that was created fine
  kSync,
  kClose,
  kRename,  // matched against both paths
  kCreateDirectories,
  kRemoveFile,
  kRemoveAll,
  kCopyFile,  // matched against both paths
  kSetPermissions,
  kSyncFolder,
  kSyncFileSystem,
  kLock,
  kListFolder,
  kStatusOf,
};

inline constexpr char kInjectedErrorText[] = "Input/output error (os error 5)";

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  FaultyFileSystem() : ForwardingFileSystem(RealFileSystem()) {}

  // Makes `operation` fail with `error_text` (of `kind`) on every path whose
  // generic form contains `path_part`; with `times` >= 0 only that many times.
  void FailOn(FileOperation operation, std::string path_part,
              std::string error_text = kInjectedErrorText, int times = -1,
              ErrorKind kind = ErrorKind::kFailed);

  // How many operations of that kind were attempted on matching paths.
  int Attempts(FileOperation operation, const std::string& path_part) const;

  // Every operation attempted so far, in order.
  struct Attempt {
    FileOperation operation;
    std::string path;  // generic form; "<from>|<to>" for two paths
  };
  std::vector<Attempt> AttemptLog() const;

  // Answers SyncsWholeFileSystem() with false, as Windows does: the writers
  // then sync each file themselves.
  void SyncFilesOneByOne() { syncs_whole_file_system_ = false; }

  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override;
  Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                   bool exclusive) override;
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status CreateDirectories(const std::filesystem::path& path) override;
  Status RemoveFile(const std::filesystem::path& path) override;
  Status RemoveAll(const std::filesystem::path& path) override;
  Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  Status SetPermissions(const std::filesystem::path& path,
                        std::filesystem::perms permissions) override;
  Status SyncFolder(const std::filesystem::path& folder) override;
  Status SyncFileSystemOf(const std::filesystem::path& path) override;
  Result<std::unique_ptr<FileLock>> Lock(const std::filesystem::path& path) override;
  Result<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder) override;
  Result<PathStatus> StatusOf(const std::filesystem::path& path, LinkHandling links) override;
  bool SyncsWholeFileSystem() const override {
    return syncs_whole_file_system_ && ForwardingFileSystem::SyncsWholeFileSystem();
  }

  // Used by the wrapped files; answers the injected failure, if any.
  Status Check(FileOperation operation, const std::filesystem::path& path,
               const std::filesystem::path& other = {});

 private:
  struct Fault {
    FileOperation operation;
    std::string path_part;
    std::string error_text;
    int times;
    ErrorKind kind;
  };
  bool syncs_whole_file_system_ = true;
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<Attempt> attempts_;
};

}  // namespace tidewell::testing
