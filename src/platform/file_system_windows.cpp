#include "platform/windows_api.h"
#include <algorithm>

#include "platform/file_system.h"
#include "platform/system_error.h"
#include "platform/windows_text.h"

namespace tidewell {
namespace {

Error LastError() {
  const DWORD code = GetLastError();
  const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  return Error{LastWindowsErrorText(), missing ? ErrorKind::kNotFound : ErrorKind::kIo};
}

// Reads and writes go through OVERLAPPED offsets, so ReadAt/WriteAt never
// move the position that the sequential calls keep themselves.
class WindowsFile {
 public:
  explicit WindowsFile(HANDLE handle) : handle_(handle) {}
  ~WindowsFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(handle_, buffer, chunk, &count, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
      return LastError();
    }
    return static_cast<std::size_t>(count);
  }

  Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD count = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      if (!::WriteFile(handle_, bytes, chunk, &count, &at)) return LastError();
      bytes += count;
      offset += count;
      size -= count;
    }
    return Status::Ok();
  }

  Result<std::uint64_t> Size() {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size)) return LastError();
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  Status Sync() {
    if (!::FlushFileBuffers(handle_)) return LastError();
    return Status::Ok();
  }

  Status Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return LastError();
    return Status::Ok();
  }

 private:
  HANDLE handle_;
};

class WindowsReadableFile final : public ReadableFile {
 public:
  explicit WindowsReadableFile(HANDLE handle) : file_(handle) {}

  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    auto count = file_.ReadAt(position_, buffer, size);
    if (count.ok()) position_ += *count;
    return count;
  }
  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    return file_.ReadAt(offset, buffer, size);
  }
  Result<std::uint64_t> Size() override { return file_.Size(); }

 private:
  WindowsFile file_;
  std::uint64_t position_ = 0;
};

class WindowsWritableFile final : public WritableFile {
 public:
  explicit WindowsWritableFile(HANDLE handle) : file_(handle) {}

  Status Write(const void* data, std::size_t size) override {
    Status written = file_.WriteAt(end_, data, size);
    if (written.ok()) end_ += size;
    return written;
  }
  Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    return file_.WriteAt(offset, data, size);
  }
  Status Sync() override { return file_.Sync(); }
  Status Close() override { return file_.Close(); }

 private:
  WindowsFile file_;
  std::uint64_t end_ = 0;
};

// LockFileEx locks belong to the handle, so a second Lock in this process
// conflicts as one in another process does.
class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(HANDLE handle) : handle_(handle) {}
  ~WindowsFileLock() override { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) override {
    // Others may read, rename or delete the file meanwhile, as on POSIX.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    return std::unique_ptr<ReadableFile>(new WindowsReadableFile(handle));
  }

  Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                   bool exclusive) override {
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    return std::unique_ptr<WritableFile>(new WindowsWritableFile(handle));
  }

  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastError();
    }
    return Status::Ok();
  }

  Status CreateDirectories(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return Error{SystemErrorText(error)};
    return Status::Ok();
  }

  Status RemoveFile(const std::filesystem::path& path) override {
    if (!::DeleteFileW(path.c_str())) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return Error{WindowsErrorText(error)};
      }
    }
    return Status::Ok();
  }

  Status RemoveAll(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error) return Error{SystemErrorText(error)};
    return Status::Ok();
  }

  Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) return LastError();
    return Status::Ok();
  }

  Status SetPermissions(const std::filesystem::path& path,
                        std::filesystem::perms permissions) override {
    std::error_code error;
    std::filesystem::permissions(path, permissions, error);
    if (error) return Error{SystemErrorText(error)};
    return Status::Ok();
  }

  // NTFS journals its folder entries itself; a folder handle cannot be
  // flushed without administrator rights, so there is nothing more to do.
  Status SyncFolder(const std::filesystem::path&) override { return Status::Ok(); }

  // Flushing a whole volume needs administrator rights; the files a restore
  // writes are flushed one by one (WritableFile::Sync) before they are renamed.
  Status SyncFileSystemOf(const std::filesystem::path&) override { return Status::Ok(); }

  Result<std::unique_ptr<FileLock>> Lock(const std::filesystem::path& path) override {
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(handle);
      if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return std::unique_ptr<FileLock>();
      }
      return Error{WindowsErrorText(error)};
    }
    return std::unique_ptr<FileLock>(new WindowsFileLock(handle));
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static WindowsFileSystem file_system;
  return file_system;
}

}  // namespace tidewell
