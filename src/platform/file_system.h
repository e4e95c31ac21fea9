// File operations that can fail in ways a test must be able to provoke.
//
// Tests run as root, where permissions stop nothing, so "disk full", "file
// locked" or "rename refused" are produced by handing the code under test a
// fake FileSystem (tests/support/faulty_file_system.h). Everything that writes,
// moves or deletes goes through this interface, and so do the questions the
// core asks the disk (what a path is, what a folder holds): a test can fail a
// listing, and on Windows the answers come from Win32 itself, which sees
// junctions and paths longer than 260 characters where mingw's
// std::filesystem does not.
//
// Failures carry the system error text ("<reason> (os error N)") and nothing
// else, so callers can put their own prefix in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tidewell {

// Bytes read front to back: an open file, or data from elsewhere that is
// written like one (a ZIP entry's source).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; answers 0 at the end.
  virtual Result<std::size_t> Read(void* buffer, std::size_t size) = 0;
};

class ReadableFile : public ByteSource {
 public:
  // Reads up to `size` bytes at `offset` without moving the position Read
  // uses; answers 0 at or past the end. For readers that seek (ZIP archives).
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
  // The file's size in bytes now.
  virtual Result<std::uint64_t> Size() = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Appends at the current end of what was written.
  virtual Status Write(const void* data, std::size_t size) = 0;
  // Overwrites bytes already written, without moving the append position.
  virtual Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  // Forces the content to the disk before, for example, a rename publishes it.
  virtual Status Sync() = 0;
  // Asks the system to start writing what was written so far to the disk,
  // without waiting, so that a later sync of the file system finds less left
  // to do. Only a hint: it promises nothing and reports nothing.
  virtual void StartWriteBack() {}
  // Closes the file and reports a late write error. A file destroyed without
  // Close() is closed quietly.
  virtual Status Close() = 0;
};

// Why a path that names a FIFO, a device or a socket is not read or replaced.
inline constexpr char kNotRegularFileText[] = "不是普通文件";

// What a name on the disk is, as the system itself says. A link (a symbolic
// link; on Windows also a junction or a mount point) is a link whatever it
// points at, also when it points at nothing.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

// One name of a folder listing.
struct FolderEntry {
  std::filesystem::path name;  // the last component only
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;  // bytes, for a file
};

// What StatusOf found at a path.
struct PathStatus {
  EntryKind kind = EntryKind::kMissing;
  std::uint64_t size = 0;  // bytes, for a file
};

// Whether StatusOf reports a link as such or what it points at.
enum class LinkHandling { kReport, kFollow };

// A cross-process lock held for the life of the object (see FileSystem::Lock).
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a regular file (links followed). Never waits: a FIFO without a
  // writer or a device is refused at once with kNotRegularFileText, a folder
  // with the system's "Is a directory" text. The check is made on the opened
  // file, so a file swapped for something else after a walk listed it is
  // refused too.
  virtual Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) = 0;
  // Creates the file, or empties it when it exists. With `exclusive`, an
  // existing file is an error instead.
  virtual Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                           bool exclusive = false) = 0;
  // Renames a file or a folder; an existing file at `to` is replaced.
  virtual Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Status CreateDirectories(const std::filesystem::path& path) = 0;
  // Removes one file; a missing file is not an error.
  virtual Status RemoveFile(const std::filesystem::path& path) = 0;
  // Removes a file or a whole folder tree; a missing path is not an error.
  virtual Status RemoveAll(const std::filesystem::path& path) = 0;
  // Copies one file's bytes, replacing `to` when it exists.
  virtual Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Status SetPermissions(const std::filesystem::path& path,
                                std::filesystem::perms permissions) = 0;
  // Makes the folder's list of names durable: what was created, renamed or
  // removed in it survives a power loss once this returns.
  virtual Status SyncFolder(const std::filesystem::path& folder) = 0;
  // Makes everything written so far on the file system that holds `path`
  // durable, in one step rather than file by file.
  virtual Status SyncFileSystemOf(const std::filesystem::path& path) = 0;
  // Has the disk write what is pending on the file system that holds `path`
  // and waits for it, so that a SyncFileSystemOf later finds less to do. A
  // hint with no answer: only SyncFileSystemOf makes anything durable.
  virtual void WriteBackFileSystemOf(const std::filesystem::path& path) { (void)path; }
  // Takes an exclusive lock on the file `path` (created when missing) that
  // other processes and other callers in this process see, without waiting:
  // a null pointer means someone else holds it. Removing the file while the
  // lock is held is allowed; a later Lock never gets a lock on a removed file.
  virtual Result<std::unique_ptr<FileLock>> Lock(const std::filesystem::path& path) = 0;

  // The names in `folder` ("." and ".." left out) in the order the system
  // lists them, each with its kind; links are reported, never followed. A
  // folder that cannot be listed (missing, no access, not a folder) is an
  // error with the system's text.
  virtual Result<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder) = 0;
  // What `path` is: with kReport a link is kLink, with kFollow it is what it
  // points at (kMissing when that is nothing). A path that does not exist is
  // kMissing, not an error; an error is a path that could not be asked about.
  virtual Result<PathStatus> StatusOf(const std::filesystem::path& path, LinkHandling links) = 0;
  // Whether SyncFileSystemOf makes every file written before it durable.
  // Where it cannot (on Windows flushing a volume needs administrator
  // rights), a writer syncs each file itself before it counts on it.
  virtual bool SyncsWholeFileSystem() const { return true; }

  // Built on the operations above, so a fake's faults apply to them too.
  Result<std::string> ReadWholeFile(const std::filesystem::path& path);
  // Writes into the file in place. Only for files nobody else has yet (a
  // fresh temporary file); everything else is replaced with ReplaceFile.
  Status WriteWholeFile(const std::filesystem::path& path, std::string_view content);
  // Replaces `path` with `content` so that it holds either its old bytes or
  // all the new ones, whatever happens: see FileReplacement.
  Status ReplaceFile(const std::filesystem::path& path, std::string_view content);
  // StatusOf(path, links).kind, with kMissing for a path that could not be
  // asked about: for the questions whose failure means "not there".
  EntryKind KindOf(const std::filesystem::path& path, LinkHandling links = LinkHandling::kFollow);
};

// A new version of a file, written to a temporary file beside it and put in
// its place in one rename. Commit() syncs the new bytes, gives them the old
// file's permissions (a new file keeps the default ones), renames them over
// the file and syncs the folder. A link is followed: the file it points at
// is replaced and the link stays. A replacement destroyed without a
// successful Commit() removes its temporary file and leaves the file as it
// was.
class FileReplacement {
 public:
  static Result<std::unique_ptr<FileReplacement>> Begin(FileSystem& file_system,
                                                        const std::filesystem::path& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  WritableFile& file() { return *file_; }
  // The file being replaced (links followed) and the temporary one.
  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

  Status Commit();
  // True once the new bytes are in place: a failure Commit() reports after
  // that (the folder's sync) leaves the new file there and the old one gone.
  bool committed() const { return committed_; }

 private:
  FileReplacement(FileSystem& file_system, std::filesystem::path target,
                  std::filesystem::path temporary, std::unique_ptr<WritableFile> file);

  FileSystem& file_system_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::unique_ptr<WritableFile> file_;
  bool committed_ = false;
};

// `path` with every link at its end followed, also when the last one points
// at nothing (a dangling link names the file it would create). Paths that
// are not links come back unchanged. Only reads; on Windows junctions and
// symbolic links are followed alike.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Forwards every operation to another FileSystem, so a test double overrides
// only what it changes.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override {
    return target_.OpenForReading(path);
  }
  Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                   bool exclusive) override {
    return target_.CreateFile(path, exclusive);
  }
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return target_.Rename(from, to);
  }
  Status CreateDirectories(const std::filesystem::path& path) override {
    return target_.CreateDirectories(path);
  }
  Status RemoveFile(const std::filesystem::path& path) override { return target_.RemoveFile(path); }
  Status RemoveAll(const std::filesystem::path& path) override { return target_.RemoveAll(path); }
  Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return target_.CopyFile(from, to);
  }
  Status SetPermissions(const std::filesystem::path& path,
                        std::filesystem::perms permissions) override {
    return target_.SetPermissions(path, permissions);
  }
  Status SyncFolder(const std::filesystem::path& folder) override {
    return target_.SyncFolder(folder);
  }
  Status SyncFileSystemOf(const std::filesystem::path& path) override {
    return target_.SyncFileSystemOf(path);
  }
  void WriteBackFileSystemOf(const std::filesystem::path& path) override {
    target_.WriteBackFileSystemOf(path);
  }
  Result<std::unique_ptr<FileLock>> Lock(const std::filesystem::path& path) override {
    return target_.Lock(path);
  }
  Result<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder) override {
    return target_.ListFolder(folder);
  }
  Result<PathStatus> StatusOf(const std::filesystem::path& path, LinkHandling links) override {
    return target_.StatusOf(path, links);
  }
  bool SyncsWholeFileSystem() const override { return target_.SyncsWholeFileSystem(); }

 private:
  FileSystem& target_;
};

// The machine's real file system. Thread-safe.
FileSystem& RealFileSystem();

}  // namespace tidewell
