#include "platform/windows_api.h"
#include <winioctl.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows_path.h"
#include "support/file_attributes.h"

namespace tidewell::testing {
namespace {

// Whether `native` names a reparse point. Wine answers success to making a
// junction or a symbolic link and makes nothing (its 8.0 keeps neither), so
// only what is there afterwards counts.
bool IsReparsePoint(const std::wstring& native) {
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction is a folder carrying a mount-point reparse point: the target
// in NT form ("\??\C:\x") as substitute name, in plain form as print name.
// Unlike a symbolic link it needs no privilege.
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target) {
  std::wstring plain = std::filesystem::absolute(target).native();
  for (wchar_t& c : plain) c = c == L'/' ? L'\\' : c;
  const std::wstring nt = L"\\??\\" + plain;
  const std::size_t names = (nt.size() + 1 + plain.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(8 + 8 + names);
  const auto put16 = [&](std::size_t at, std::size_t value) {
    const auto v = static_cast<USHORT>(value);
    std::memcpy(buffer.data() + at, &v, sizeof v);
  };
  const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, sizeof tag);
  put16(4, 8 + names);                                      // data length
  put16(8, 0);                                              // substitute name offset
  put16(10, nt.size() * sizeof(wchar_t));                   // substitute name length
  put16(12, (nt.size() + 1) * sizeof(wchar_t));             // print name offset
  put16(14, plain.size() * sizeof(wchar_t));                // print name length
  std::memcpy(buffer.data() + 16, nt.c_str(), (nt.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (nt.size() + 1) * sizeof(wchar_t), plain.c_str(),
              (plain.size() + 1) * sizeof(wchar_t));

  const std::wstring native = Win32Path(link);
  if (!::CreateDirectoryW(native.c_str(), nullptr)) throw std::runtime_error("cannot create link");
  const HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open link");
  DWORD returned = 0;
  const BOOL set = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), nullptr, 0, &returned,
                                     nullptr);
  ::CloseHandle(handle);
  if (set && IsReparsePoint(native)) return true;
  ::RemoveDirectoryW(native.c_str());
  return false;
}

}  // namespace

bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  if (MakeJunction(link, target)) return true;
  // A directory symbolic link, where the system allows it without privilege.
  const std::wstring native = Win32Path(link);
  return ::CreateSymbolicLinkW(native.c_str(), std::filesystem::absolute(target).c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY |
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
         IsReparsePoint(native);
}

namespace {

class WindowsHeldFile final : public HeldFile {
 public:
  explicit WindowsHeldFile(HANDLE handle) : handle_(handle) {}
  ~WindowsHeldFile() override { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<HeldFile> HoldWithoutSharing(const std::filesystem::path& file) {
  const HANDLE handle = ::CreateFileW(Win32Path(file).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold the file open");
  return std::make_unique<WindowsHeldFile>(handle);
}

void MakeReadOnly(const std::filesystem::path& file) {
  const std::wstring native = Win32Path(file);
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(native.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
    throw std::runtime_error("cannot make read-only");
  }
}

}  // namespace tidewell::testing
