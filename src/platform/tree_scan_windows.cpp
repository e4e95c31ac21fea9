#include "platform/windows_api.h"

#include <string>
#include <vector>

#include "platform/tree_scan.h"
#include "platform/windows_path.h"
#include "platform/windows_text.h"

namespace tidewell {
namespace {

// FindFirstFileExW hands out each entry's size with its name, so one listing
// per folder is all the work; links and junctions are counted as nothing and
// never entered.
// Each folder's pattern goes through Win32Path, so a tree deeper than
// MAX_PATH is measured too.
std::uint64_t SumFolder(const std::filesystem::path& folder, bool (*excluded)(std::string_view)) {
  WIN32_FIND_DATAW item;
  const HANDLE listing = ::FindFirstFileExW((Win32Path(folder) + L"\\*").c_str(), FindExInfoBasic, &item,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return 0;
  std::uint64_t bytes = 0;
  do {
    const std::wstring_view name = item.cFileName;
    if (name == L"." || name == L"..") continue;
    if (excluded(Utf8FromWide(name))) continue;
    if (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      bytes += SumFolder(folder / name, excluded);
    } else {
      bytes += (static_cast<std::uint64_t>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
    }
  } while (::FindNextFileW(listing, &item));
  ::FindClose(listing);
  return bytes;
}

}  // namespace

std::uint64_t SumFileSizes(const std::filesystem::path& root,
                           bool (*excluded)(std::string_view name)) {
  const DWORD attributes = ::GetFileAttributesW(Win32Path(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  return SumFolder(root, excluded);
}

}  // namespace tidewell
