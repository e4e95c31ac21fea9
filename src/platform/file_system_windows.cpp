#include "platform/windows_api.h"
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/file_system.h"
#include "platform/system_error.h"
#include "platform/windows_path.h"
#include "platform/windows_text.h"

namespace tidewell {

std::wstring Win32Path(const std::filesystem::path& path) {
  std::wstring text = path.native();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  if (text.size() < 248 || text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
    return text;
  }
  const DWORD needed = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return text;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return text;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

namespace {

bool IsNotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The system's text for `code`, with the kind callers act on: a missing
// file or folder is "not found" (a preference file SketchUp has not written
// yet), refused access "denied" (a folder the user may not read), anything
// else a failure of input or output.
Error WindowsError(DWORD code) {
  const ErrorKind kind = IsNotFound(code)               ? ErrorKind::kNotFound
                         : code == ERROR_ACCESS_DENIED ? ErrorKind::kDenied
                         : code == ERROR_NOT_SAME_DEVICE ? ErrorKind::kCrossDevice
                                                       : ErrorKind::kIo;
  return Error{WindowsErrorText(code), kind};
}

Error LastError() { return WindowsError(::GetLastError()); }

// Junctions, mount points and symbolic links are "name surrogates": they
// stand for another place. Other reparse points (cloud placeholders,
// deduplicated files) are files and folders of their own. A tag the system
// did not tell counts as a link: walking into a link is the harm to avoid.
bool IsLinkTag(DWORD tag) { return tag == 0 || (tag & 0x20000000) != 0; }

EntryKind KindFromAttributes(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLinkTag(reparse_tag)) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

// An open handle on the entry itself, a link not followed.
class EntryHandle {
 public:
  EntryHandle(const std::wstring& path, DWORD access, bool follow)
      : handle_(::CreateFileW(path.c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                              nullptr)) {}
  ~EntryHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  EntryHandle(const EntryHandle&) = delete;
  EntryHandle& operator=(const EntryHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

DWORD ReparseTagOf(const std::wstring& path) {
  EntryHandle entry(path, FILE_READ_ATTRIBUTES, /*follow=*/false);
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!entry.ok() ||
      !::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return 0;
  }
  return info.ReparseTag;
}

// The reparse data of symbolic links and junctions (mount points), as the
// driver kit's REPARSE_DATA_BUFFER lays it out.
struct ReparseData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  // Symbolic links have a ULONG of flags here; mount points start the names.
};
constexpr ULONG kSymbolicLinkTag = 0xA000000C;
constexpr ULONG kMountPointTag = 0xA0000003;
constexpr ULONG kRelativeSymbolicLink = 1;

// Where the link `path` points, as written in it; nothing when it is no
// symbolic link or junction.
std::optional<std::filesystem::path> LinkTarget(const std::filesystem::path& path) {
  const std::wstring native = Win32Path(path);
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::nullopt;
  }
  EntryHandle entry(native, 0, /*follow=*/false);
  if (!entry.ok()) return std::nullopt;
  alignas(ULONG) unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD size = 0;
  if (!::DeviceIoControl(entry.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer,
                         &size, nullptr) ||
      size < sizeof(ReparseData)) {
    return std::nullopt;
  }
  ReparseData data;
  std::memcpy(&data, buffer, sizeof data);
  std::size_t names = sizeof(ReparseData);
  ULONG flags = 0;
  if (data.tag == kSymbolicLinkTag) {
    if (size < names + sizeof(ULONG)) return std::nullopt;
    std::memcpy(&flags, buffer + names, sizeof flags);
    names += sizeof(ULONG);
  } else if (data.tag != kMountPointTag) {
    return std::nullopt;
  }
  if (names + data.substitute_offset + data.substitute_length > size) return std::nullopt;
  std::wstring target(data.substitute_length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer + names + data.substitute_offset, data.substitute_length);
  if (data.tag == kSymbolicLinkTag && (flags & kRelativeSymbolicLink)) return target;
  // The NT form of an absolute path: "\??\C:\x" or "\??\UNC\server\share\x".
  if (target.starts_with(L"\\??\\UNC\\")) return L"\\\\" + target.substr(8);
  if (target.starts_with(L"\\??\\")) return target.substr(4);
  return target;
}

// Clears the read-only attribute of the file at `native`; answers the
// attributes it had, for putting it back, or nothing when it was not set.
std::optional<DWORD> ClearReadOnly(const std::wstring& native) {
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::nullopt;
  }
  if (!::SetFileAttributesW(native.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return std::nullopt;
  }
  return attributes;
}

// Runs `call` (a Win32 call answering BOOL) once more with the read-only
// attribute of `native` cleared when it failed with "access denied": the
// attribute stops deleting and replacing, which the user never meant by it.
// When the second attempt fails too, the attribute is put back.
template <typename Call>
Status WithReadOnlyCleared(const std::wstring& native, Call call) {
  if (call()) return Status::Ok();
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    if (const auto attributes = ClearReadOnly(native)) {
      if (call()) return Status::Ok();
      error = ::GetLastError();
      ::SetFileAttributesW(native.c_str(), *attributes);
    }
  }
  return WindowsError(error);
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
    const std::wstring native = Win32Path(path);
    // Others may read, rename or delete the file meanwhile, as on POSIX.
    const HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      const DWORD attributes = ::GetFileAttributesW(native.c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Error{SystemErrorText(std::make_error_code(std::errc::is_a_directory))};
      }
      return WindowsError(error);
    }
    // A device (NUL, CON, COM1) or a pipe is no file: refused as on Linux.
    // Opening them never waits; reading might.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      ::CloseHandle(handle);
      return Error{kNotRegularFileText};
    }
    return std::unique_ptr<ReadableFile>(new WindowsReadableFile(handle));
  }

  Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                   bool exclusive) override {
    const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ, nullptr,
                                        exclusive ? CREATE_NEW : CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    return std::unique_ptr<WritableFile>(new WindowsWritableFile(handle));
  }

  // A read-only file at `to` is replaced all the same.
  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const std::wstring source = Win32Path(from);
    const std::wstring target = Win32Path(to);
    return WithReadOnlyCleared(target, [&] {
      return ::MoveFileExW(source.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
  }

  Status CreateDirectories(const std::filesystem::path& path) override {
    if (path.empty()) return Status::Ok();
    const std::wstring native = Win32Path(path);
    if (::CreateDirectoryW(native.c_str(), nullptr)) return Status::Ok();
    DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND && path.has_relative_path() && path.parent_path() != path) {
      if (Status parent = CreateDirectories(path.parent_path()); !parent.ok()) return parent;
      if (::CreateDirectoryW(native.c_str(), nullptr)) return Status::Ok();
      error = ::GetLastError();
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
      // The folder may be there already (a drive's root answers "access denied").
      const DWORD attributes = ::GetFileAttributesW(native.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Status::Ok();
      }
    }
    return WindowsError(error);
  }

  // A read-only file is removed all the same.
  Status RemoveFile(const std::filesystem::path& path) override {
    const std::wstring native = Win32Path(path);
    Status removed = WithReadOnlyCleared(native, [&] { return ::DeleteFileW(native.c_str()); });
    if (!removed.ok()) {
      const DWORD attributes = ::GetFileAttributesW(native.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES && IsNotFound(::GetLastError())) {
        return Status::Ok();
      }
    }
    return removed;
  }

  // Never enters a link: a junction or a symbolic link is removed itself and
  // what it points at stays untouched. Read-only files and folders are
  // removed all the same.
  Status RemoveAll(const std::filesystem::path& path) override {
    const std::wstring native = Win32Path(path);
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (IsNotFound(error)) return Status::Ok();
      return WindowsError(error);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return WithReadOnlyCleared(native, [&] { return ::DeleteFileW(native.c_str()); });
    }
    // Any reparse point is removed as it stands: even one that is no link
    // is never walked into by a removal.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      auto entries = ListFolder(path);
      if (!entries.ok()) return entries.status();
      for (const FolderEntry& entry : *entries) {
        if (Status removed = RemoveAll(path / entry.name); !removed.ok()) return removed;
      }
    }
    return WithReadOnlyCleared(native, [&] { return ::RemoveDirectoryW(native.c_str()); });
  }

  // A read-only file at `to` is replaced all the same.
  Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const std::wstring source = Win32Path(from);
    const std::wstring target = Win32Path(to);
    return WithReadOnlyCleared(target,
                               [&] { return ::CopyFileW(source.c_str(), target.c_str(), FALSE); });
  }

  // Windows keeps one permission bit of its own: a file the owner may not
  // write is read-only. Folders keep theirs.
  Status SetPermissions(const std::filesystem::path& path,
                        std::filesystem::perms permissions) override {
    const std::wstring native = Win32Path(path);
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Status::Ok();
    const bool read_only = (permissions & std::filesystem::perms::owner_write) ==
                           std::filesystem::perms::none;
    const DWORD wanted = read_only ? (attributes | FILE_ATTRIBUTE_READONLY)
                                   : (attributes & ~FILE_ATTRIBUTE_READONLY);
    if (wanted != attributes && !::SetFileAttributesW(native.c_str(), wanted)) return LastError();
    return Status::Ok();
  }

  // NTFS journals its folder entries itself. Flushing a folder's handle
  // writes them out where the system allows it; where it does not, the
  // journal is all there is, so a refusal is no failure.
  Status SyncFolder(const std::filesystem::path& folder) override {
    const HANDLE handle = ::CreateFileW(
        Win32Path(folder.empty() ? std::filesystem::path(L".") : folder).c_str(),
        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::FlushFileBuffers(handle);
      ::CloseHandle(handle);
    }
    return Status::Ok();
  }

  // Flushing a whole volume needs administrator rights, so each file is
  // flushed by its writer (SyncsWholeFileSystem answers false); what is left
  // here is the folder holding `path`.
  Status SyncFileSystemOf(const std::filesystem::path& path) override {
    const DWORD attributes = ::GetFileAttributesW(Win32Path(path).c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return SyncFolder(folder ? path : path.parent_path());
  }

  bool SyncsWholeFileSystem() const override { return false; }

  Result<std::unique_ptr<FileLock>> Lock(const std::filesystem::path& path) override {
    const HANDLE handle = ::CreateFileW(Win32Path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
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
      return WindowsError(error);
    }
    return std::unique_ptr<FileLock>(new WindowsFileLock(handle));
  }

  // FindFirstFileExW, never mingw's directory iterator: that one turns a
  // folder past MAX_PATH into the current folder and lists that instead.
  Result<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder) override {
    std::wstring pattern = Win32Path(folder.empty() ? std::filesystem::path(L".") : folder);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW item;
    const HANDLE listing = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &item,
                                              FindExSearchNameMatch, nullptr,
                                              FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (listing == INVALID_HANDLE_VALUE) {
      // No match at all: a folder without even "." (a drive's root).
      if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
      return LastError();
    }
    DWORD error = ERROR_NO_MORE_FILES;
    for (;;) {
      const std::wstring_view name = item.cFileName;
      if (name != L"." && name != L"..") {
        // dwReserved0 holds the reparse tag of a reparse point.
        FolderEntry entry{std::filesystem::path(name),
                          KindFromAttributes(item.dwFileAttributes, item.dwReserved0), 0};
        if (entry.kind == EntryKind::kFile) {
          entry.size = (static_cast<std::uint64_t>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
        }
        entries.push_back(std::move(entry));
      }
      if (!::FindNextFileW(listing, &item)) {
        error = ::GetLastError();
        break;
      }
    }
    ::FindClose(listing);
    if (error != ERROR_NO_MORE_FILES) return WindowsError(error);
    return entries;
  }

  Result<PathStatus> StatusOf(const std::filesystem::path& path, LinkHandling links) override {
    const std::wstring native = Win32Path(path);
    if (links == LinkHandling::kFollow) {
      EntryHandle entry(native, FILE_READ_ATTRIBUTES, /*follow=*/true);
      BY_HANDLE_FILE_INFORMATION info;
      if (!entry.ok()) {
        const DWORD error = ::GetLastError();
        if (IsNotFound(error)) return PathStatus{};
        return WindowsError(error);
      }
      // A device (NUL, CON) has no file information to give.
      if (::GetFileType(entry.get()) != FILE_TYPE_DISK) return PathStatus{EntryKind::kOther, 0};
      if (!::GetFileInformationByHandle(entry.get(), &info)) return LastError();
      PathStatus status{(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kFolder
                                                                           : EntryKind::kFile,
                        0};
      if (status.kind == EntryKind::kFile) {
        status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      }
      return status;
    }
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!::GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &info)) {
      const DWORD error = ::GetLastError();
      if (IsNotFound(error)) return PathStatus{};
      return WindowsError(error);
    }
    const DWORD tag = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ReparseTagOf(native) : 0;
    PathStatus status{KindFromAttributes(info.dwFileAttributes, tag), 0};
    if (status.kind == EntryKind::kFile) {
      status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    return status;
  }
};

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  // As many hops as the system itself follows before it gives up.
  for (int hop = 0; hop < 63; ++hop) {
    const auto target = LinkTarget(current);
    if (!target) break;
    current = target->is_absolute() ? *target : current.parent_path() / *target;
  }
  return current;
}

FileSystem& RealFileSystem() {
  static WindowsFileSystem file_system;
  return file_system;
}

}  // namespace tidewell
