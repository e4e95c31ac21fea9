/*
 * Puts planned failures in front of real file operations. Each operation first passes through
 * Check, which logs the attempt and looks for a matching fault; a fault's error goes back to the
 * caller, otherwise the call goes on to the real file system. Opened files are wrapped so that
 * their later reads, writes, syncs and closes come back to the same Check. The log and the faults
 * share one mutex, which is free again before the real operation runs.
 */
#include "support/faulty_file_system.h"

#include "base/path_text.h"

namespace tidewell::testing {
namespace {

// Keeps a reference to the file system that opened it, which must therefore outlive the file. Size
// goes straight through: it is neither logged nor able to fail by plan.
class FaultyReadableFile final : public ReadableFile {
 public:
  FaultyReadableFile(std::unique_ptr<ReadableFile> real, FaultyFileSystem& owner,
                     std::filesystem::path path)
      : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}

  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    if (Status fault = owner_.Check(FileOperation::kRead, path_); !fault.ok()) return fault.error();
    return real_->Read(buffer, size);
  }
  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    if (Status fault = owner_.Check(FileOperation::kRead, path_); !fault.ok()) return fault.error();
    return real_->ReadAt(offset, buffer, size);
  }
  Result<std::uint64_t> Size() override { return real_->Size(); }

 private:
  std::unique_ptr<ReadableFile> real_;
  FaultyFileSystem& owner_;
  // The path given at opening; after a rename, faults and the log still go by this old name.
  std::filesystem::path path_;
};

class FaultyWritableFile final : public WritableFile {
 public:
  FaultyWritableFile(std::unique_ptr<WritableFile> real, FaultyFileSystem& owner,
                     std::filesystem::path path)
      : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}

  Status Write(const void* data, std::size_t size) override {
    if (Status fault = owner_.Check(FileOperation::kWrite, path_); !fault.ok()) return fault;
    return real_->Write(data, size);
  }
  Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    if (Status fault = owner_.Check(FileOperation::kWrite, path_); !fault.ok()) return fault;
    return real_->WriteAt(offset, data, size);
  }
  Status Sync() override {
    if (Status fault = owner_.Check(FileOperation::kSync, path_); !fault.ok()) return fault;
    return real_->Sync();
  }
  Status Close() override {
    // The real file is closed before the check, so a planned failure leaves no handle open. The
    // fault's error then takes the place of the real result.
    Status closed = real_->Close();
    if (Status fault = owner_.Check(FileOperation::kClose, path_); !fault.ok()) return fault;
    return closed;
  }

 private:
  std::unique_ptr<WritableFile> real_;
  FaultyFileSystem& owner_;
  std::filesystem::path path_;
};

}  // namespace

// A positive `times` is the number of calls that fail, a negative one fails them without end, and
// zero never fires. An empty `path_part` matches every path. Faults add up, and the one added
// first is tried first.
void FaultyFileSystem::FailOn(FileOperation operation, std::string path_part,
                              std::string error_text, int times, ErrorKind kind) {
  std::lock_guard lock(mutex_);
  faults_.push_back({operation, std::move(path_part), std::move(error_text), times, kind});
}

// Counts calls that were made to fail as well as those that went through. An operation on two
// paths is one attempt, logged as "from|to", so a part of either name finds it.
int FaultyFileSystem::Attempts(FileOperation operation, const std::string& path_part) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const Attempt& attempt : attempts_) {
    if (attempt.operation == operation && attempt.path.find(path_part) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

std::vector<FaultyFileSystem::Attempt> FaultyFileSystem::AttemptLog() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

Status FaultyFileSystem::Check(FileOperation operation, const std::filesystem::path& path,
                               const std::filesystem::path& other) {
  std::lock_guard lock(mutex_);
  // UTF-8 with "/" on every system, as the tests name the paths.
  const std::string first = GenericPathToUtf8(path);
  const std::string second = GenericPathToUtf8(other);
  // Logged before the faults are looked at, so a refused attempt is in the log too.
  attempts_.push_back({operation, first + (second.empty() ? "" : "|" + second)});
  for (Fault& fault : faults_) {
    if (fault.operation != operation || fault.times == 0) continue;
    const bool matches = first.find(fault.path_part) != std::string::npos ||
                         (!second.empty() && second.find(fault.path_part) != std::string::npos);
    if (!matches) continue;
    // With `times` 2 the count goes 2, 1, 0: two matching calls fail and the third passes. A
    // negative count stays as it is. Only the first matching fault is used up by a call; a later
    // one keeps its count for the next.
    if (fault.times > 0) --fault.times;
    return Error{fault.error_text, fault.kind};
  }
  return Status::Ok();
}

Result<std::unique_ptr<ReadableFile>> FaultyFileSystem::OpenForReading(
    const std::filesystem::path& path) {
  if (Status fault = Check(FileOperation::kOpenForReading, path); !fault.ok()) return fault.error();
  auto real = RealFileSystem().OpenForReading(path);
  if (!real.ok()) return real.error();
  return std::unique_ptr<ReadableFile>(
      new FaultyReadableFile(std::move(*real), *this, path));
}

Result<std::unique_ptr<WritableFile>> FaultyFileSystem::CreateFile(
    const std::filesystem::path& path, bool exclusive) {
  // A planned failure returns before the real call, so no file is made and an existing one is left
  // untouched.
  if (Status fault = Check(FileOperation::kCreateFile, path); !fault.ok()) return fault.error();
  auto real = RealFileSystem().CreateFile(path, exclusive);
  if (!real.ok()) return real.error();
  return std::unique_ptr<WritableFile>(new FaultyWritableFile(std::move(*real), *this, path));
}

Status FaultyFileSystem::Rename(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
  // Both names go into one check, so a fault on either the source or the target stops the rename
  // before anything moves.
  if (Status fault = Check(FileOperation::kRename, from, to); !fault.ok()) return fault;
  return RealFileSystem().Rename(from, to);
}

Status FaultyFileSystem::CreateDirectories(const std::filesystem::path& path) {
  if (Status fault = Check(FileOperation::kCreateDirectories, path); !fault.ok()) return fault;
  return RealFileSystem().CreateDirectories(path);
}

Status FaultyFileSystem::RemoveFile(const std::filesystem::path& path) {
  if (Status fault = Check(FileOperation::kRemoveFile, path); !fault.ok()) return fault;
  return RealFileSystem().RemoveFile(path);
}

Status FaultyFileSystem::RemoveAll(const std::filesystem::path& path) {
  if (Status fault = Check(FileOperation::kRemoveAll, path); !fault.ok()) return fault;
  return RealFileSystem().RemoveAll(path);
}

Status FaultyFileSystem::CopyFile(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
  if (Status fault = Check(FileOperation::kCopyFile, from, to); !fault.ok()) return fault;
  return RealFileSystem().CopyFile(from, to);
}

}  // namespace tidewell::testing

namespace tidewell::testing {

Status FaultyFileSystem::SetPermissions(const std::filesystem::path& path,
                                        std::filesystem::perms permissions) {
  if (Status fault = Check(FileOperation::kSetPermissions, path); !fault.ok()) return fault;
  // The base class is named explicitly because a plain call would come back to this override and
  // recurse.
  return ForwardingFileSystem::SetPermissions(path, permissions);
}

Status FaultyFileSystem::SyncFolder(const std::filesystem::path& folder) {
  if (Status fault = Check(FileOperation::kSyncFolder, folder); !fault.ok()) return fault;
  return ForwardingFileSystem::SyncFolder(folder);
}

Status FaultyFileSystem::SyncFileSystemOf(const std::filesystem::path& path) {
  if (Status fault = Check(FileOperation::kSyncFileSystem, path); !fault.ok()) return fault;
  return ForwardingFileSystem::SyncFileSystemOf(path);
}

// Only taking the lock is checked. The lock itself is handed out unwrapped, so its release is not
// logged.
Result<std::unique_ptr<FileLock>> FaultyFileSystem::Lock(const std::filesystem::path& path) {
  if (Status fault = Check(FileOperation::kLock, path); !fault.ok()) return fault.error();
  return ForwardingFileSystem::Lock(path);
}

// One check for the folder as a whole; the entries found in it are not checked one by one.
Result<std::vector<FolderEntry>> FaultyFileSystem::ListFolder(const std::filesystem::path& folder) {
  if (Status fault = Check(FileOperation::kListFolder, folder); !fault.ok()) return fault.error();
  return ForwardingFileSystem::ListFolder(folder);
}

Result<PathStatus> FaultyFileSystem::StatusOf(const std::filesystem::path& path,
                                              LinkHandling links) {
  if (Status fault = Check(FileOperation::kStatusOf, path); !fault.ok()) return fault.error();
  return ForwardingFileSystem::StatusOf(path, links);
}

}  // namespace tidewell::testing
