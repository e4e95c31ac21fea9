/*
 * Implements the file system interface with POSIX and Linux calls. OpenForReading, CreateFile and
 * Lock each pass an open descriptor to a small object that owns it and closes it when destroyed. A
 * failed call leaves its reason in errno, which LastError turns into text and kind, so it has to
 * run before a cleanup call such as close can change errno. PosixFileSystem keeps no state of its
 * own, which lets RealFileSystem share one instance.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

// ListFolder relies on this split too: when it cannot look at an entry, only kIo fails the whole
// listing.
ErrorKind KindOfErrno(int number) {
  if (number == ENOENT || number == ENOTDIR) return ErrorKind::kNotFound;
  if (number == EACCES || number == EPERM) return ErrorKind::kDenied;
  if (number == EXDEV) return ErrorKind::kCrossDevice;
  return ErrorKind::kIo;
}

Error LastError() {
  const int number = errno;
  return Error{SystemErrorText(number), KindOfErrno(number)};
}

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::uint64_t size_at_open) : fd_(fd), size_at_open_(size_at_open) {}
  ~PosixReadableFile() override { ::close(fd_); }

  // A short read that ends where the file ended when it was opened is taken
  // as its end: the call that would answer 0 is spared, one per small file
  // of a backup. A short read anywhere else (a file system that answers in
  // parts) is read on.
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    if (at_end_) return std::size_t{0};
    for (;;) {
      const ssize_t count = ::read(fd_, buffer, size);
      if (count >= 0) {
        offset_ += static_cast<std::uint64_t>(count);
        // With 100000 bytes and a 65536-byte buffer, the first read is full and the second returns
        // 34464, which is short and brings offset_ to 100000, so the third call answers 0 without
        // asking the system. A file of exactly 65536 bytes gives no short read and still needs the
        // call that returns 0.
        at_end_ = static_cast<std::size_t>(count) < size && offset_ == size_at_open_;
        return static_cast<std::size_t>(count);
      }
      if (errno != EINTR) return LastError();
    }
  }

  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    for (;;) {
      // pread leaves the descriptor's position alone, so offset_ stays in step with what Read has
      // consumed.
      const ssize_t count = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (count >= 0) return static_cast<std::size_t>(count);
      if (errno != EINTR) return LastError();
    }
  }

  Result<std::uint64_t> Size() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return LastError();
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  int fd_;
  const std::uint64_t size_at_open_;
  std::uint64_t offset_ = 0;
  bool at_end_ = false;
};

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Write(const void* data, std::size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    // write may accept only part of the data: if it takes 4 of 10 bytes, the next round offers the
    // remaining 6 from where it stopped.
    while (size > 0) {
      const ssize_t count = ::write(fd_, bytes, size);
      if (count < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      bytes += count;
      size -= static_cast<std::size_t>(count);
    }
    return Status::Ok();
  }

  Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t count = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
      if (count < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      bytes += count;
      // Advanced by hand, since pwrite does not move the file position, which is where Write goes
      // on appending.
      offset += static_cast<std::uint64_t>(count);
      size -= static_cast<std::size_t>(count);
    }
    return Status::Ok();
  }

  Status Sync() override {
    if (::fsync(fd_) != 0) return LastError();
    return Status::Ok();
  }

  // An offset and length of 0 cover the file from its start to its end.
  void StartWriteBack() override {
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  Status Close() override {
    const int fd = fd_;
    // Cleared before the call, so the destructor cannot close the number a second time, when it
    // may already belong to another open file. This holds for a failed close too, as Linux frees
    // the descriptor anyway.
    fd_ = -1;
    if (::close(fd) != 0) return LastError();
    return Status::Ok();
  }

 private:
  int fd_;
};

// An open folder, for the calls that take a descriptor.
class OpenFolder {
 public:
  // The parent of a bare name such as "a.qvl" is an empty path, which open would refuse, so it is
  // taken as the current folder.
  explicit OpenFolder(const std::filesystem::path& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// kLink can come only from a mode read without following links; stat describes what the link
// points at.
EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// Takes over a descriptor that Lock has already locked. Destroying it frees the lock but leaves
// the lock file on the disk.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }  // closing releases the lock

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return LastError();
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      const Error failed = LastError();
      ::close(fd);
      return failed;
    }
    if (!S_ISREG(info.st_mode)) {
      ::close(fd);
      // A folder can be opened read-only without an error, so there is no errno to report and the
      // text is made from EISDIR.
      if (S_ISDIR(info.st_mode)) return Error{SystemErrorText(EISDIR)};
      return Error{kNotRegularFileText};
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return std::unique_ptr<ReadableFile>(
        new PosixReadableFile(fd, static_cast<std::uint64_t>(info.st_size)));
  }

  Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                   bool exclusive) override {
    // O_EXCL also refuses a link at the end of the path, even a dangling one. O_APPEND must stay
    // out: with it, Linux makes pwrite append whatever its offset, which would break WriteAt.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return LastError();
    return std::unique_ptr<WritableFile>(new PosixWritableFile(fd));
  }

  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // A move between file systems fails with EXDEV, which the caller sees as kCrossDevice.
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return Status::Ok();
  }

  Status CreateDirectories(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return Error{SystemErrorText(error)};
    return Status::Ok();
  }

  Status RemoveFile(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return LastError();
    return Status::Ok();
  }

  Status RemoveAll(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return Error{SystemErrorText(error)};
    return Status::Ok();
  }

  Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return Error{SystemErrorText(error)};
    return Status::Ok();
  }

  Status SetPermissions(const std::filesystem::path& path,
                        std::filesystem::perms permissions) override {
    if (::chmod(path.c_str(), static_cast<mode_t>(permissions) & 07777) != 0) return LastError();
    return Status::Ok();
  }

  Status SyncFolder(const std::filesystem::path& folder) override {
    OpenFolder open(folder);
    // The error is built before the destructor of `open` closes the descriptor, so errno still
    // belongs to the failed call.
    if (open.fd() < 0 || ::fsync(open.fd()) != 0) return LastError();
    return Status::Ok();
  }

  Status SyncFileSystemOf(const std::filesystem::path& path) override {
    std::error_code error;
    // For a file, or a path that does not exist, the parent folder stands in, since syncfs takes
    // any descriptor on the file system.
    OpenFolder open(std::filesystem::is_directory(path, error) ? path : path.parent_path());
    if (open.fd() < 0 || ::syncfs(open.fd()) != 0) return LastError();
    return Status::Ok();
  }

  void WriteBackFileSystemOf(const std::filesystem::path& path) override {
    (void)SyncFileSystemOf(path);  // Linux has no call that only starts it
  }

  Result<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder) override {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    // On success the listing owns fd and closedir closes it, so fd is closed by hand only when
    // this call fails.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
      const Error failed = LastError();
      ::close(fd);
      return failed;
    }
    std::vector<FolderEntry> entries;
    for (;;) {
      // readdir returns null both at the end and on failure, and only a failure sets errno.
      // Clearing it each round also wipes what an fstatat on a skipped entry left, so the value
      // after the loop is readdir's own.
      errno = 0;
      const dirent* item = ::readdir(listing);
      if (item == nullptr) break;
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      FolderEntry entry{name, EntryKind::kOther, 0};
      // Folders, links and special files are complete with the listing's answer, which spares them
      // the fstatat call below.
      if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN) {
        if (item->d_type == DT_DIR) entry.kind = EntryKind::kFolder;
        if (item->d_type == DT_LNK) entry.kind = EntryKind::kLink;
        entries.push_back(std::move(entry));
        continue;
      }
      // A file's size, and the kind where the listing does not say it. An
      // entry gone meanwhile, or one the user may not look at, is left out;
      // any other failure fails the listing rather than drop the entry.
      struct stat info;
      if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (KindOfErrno(errno) != ErrorKind::kIo) continue;
        const Error failed = LastError();
        ::closedir(listing);
        return failed;
      }
      // Taken from the same answer as the size, because the name may have been given to something
      // else since readdir saw it.
      entry.kind = KindOfMode(info.st_mode);
      if (entry.kind == EntryKind::kFile) entry.size = static_cast<std::uint64_t>(info.st_size);
      entries.push_back(std::move(entry));
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) return Error{SystemErrorText(error), KindOfErrno(error)};
    return entries;
  }

  Result<PathStatus> StatusOf(const std::filesystem::path& path, LinkHandling links) override {
    struct stat info;
    const int found = links == LinkHandling::kFollow ? ::stat(path.c_str(), &info)
                                                     : ::lstat(path.c_str(), &info);
    if (found != 0) {
      // ENOTDIR is the answer for "a/b" when "a" is a file: nothing can exist there, so it counts
      // as missing too.
      if (errno == ENOENT || errno == ENOTDIR) return PathStatus{};
      return LastError();
    }
    PathStatus status{KindOfMode(info.st_mode), 0};
    if (status.kind == EntryKind::kFile) status.size = static_cast<std::uint64_t>(info.st_size);
    return status;
  }

  Result<std::unique_ptr<FileLock>> Lock(const std::filesystem::path& path) override {
    for (;;) {
      bool created = true;
      // Tried with O_EXCL first to learn whether this call made the file, which decides below
      // whether a failed lock may remove it.
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      }
      if (fd < 0) return LastError();
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // A file we made for a lock we could not take is ours to remove;
        // anyone who opened it meanwhile notices it is gone.
        if (created && error != EWOULDBLOCK) ::unlink(path.c_str());
        ::close(fd);
        if (error == EWOULDBLOCK) return std::unique_ptr<FileLock>();
        return Error{SystemErrorText(error)};
      }
      // The holder before us may have removed the file after we opened it:
      // then our lock is on a file nobody else will ever open again.
      struct stat opened, named;
      // Say A holds the lock, B opens the file, then A removes it and lets go. B's flock succeeds,
      // but the path now names nothing or another inode, so B closes its descriptor and starts
      // over.
      if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
          opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        return std::unique_ptr<FileLock>(new PosixFileLock(fd));
      }
      ::close(fd);
    }
  }
};

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  // As many hops as the system itself follows before it gives up.
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    // A path that cannot be examined does not count as a link, so a missing one ends the walk with
    // its name kept; that is how a dangling link yields the file it would create.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) break;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) break;
    // A relative target counts from the link's own folder: "/a/link" pointing at "../b/f" becomes
    // "/a/../b/f".
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

FileSystem& RealFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace tidewell
