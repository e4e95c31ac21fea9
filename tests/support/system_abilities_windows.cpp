/*
 * The Windows answers to what a test may ask of its system. Most abilities are lacking by nature
 * and give a fixed reason; symbolic links depend on the user and system, so they are probed by
 * making one.
 */
#include <windows.h>

#include "platform/windows_text.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell::testing {
namespace {

// Making a link needs a right most Windows users lack, and Wine makes none:
// tried once.
bool CanMakeSymbolicLinks() {
  // The static keeps the first result for the whole process, and the probe's folder is removed as
  // the lambda returns.
  static const bool can = [] {
    ScopedTempDir dir;
    std::error_code error;
    // The target need not exist, and the error_code overload turns a refusal into false instead of
    // an exception.
    std::filesystem::create_symlink(dir / "target", dir / "link", error);
    return !error;
  }();
  return can;
}

}  // namespace

std::string WhyLacking(Ability ability) {
  switch (ability) {
    case Ability::kSymbolicLinks:
      return CanMakeSymbolicLinks() ? "" : "this Windows (or Wine) makes no symbolic links for us";
    case Ability::kFifos: return "Windows has no FIFOs in its file system";
    case Ability::kByteNames: return "Windows names are UTF-16 text and hold no \"\\\"";
    case Ability::kPermissionBits:
      return "Windows has no POSIX permission bits, only the read-only attribute";
    case Ability::kLinuxPrograms: return "needs Linux programs (/bin/sh and the like)";
    case Ability::kWinePrefixes: return "Wine prefixes are how Linux reaches SketchUp's data";
    case Ability::kNonTextVariables: return "a Windows environment variable always holds text";
    case Ability::kLinuxDownload: return "the Linux build's own program kind and download";
  }
  return "unknown ability";
}

bool MakeFifo(const std::filesystem::path&) { return false; }

std::filesystem::path LiteralPath(const std::filesystem::path& path) {
  // This prefix turns off Win32 path parsing: C:\t\a. becomes \\?\C:\t\a. and keeps its dot, but
  // "/" is no longer turned into a backslash.
  return L"\\\\?\\" + path.wstring();
}

std::filesystem::path DevicePath() { return L"\\\\.\\NUL"; }

std::string MissingFolderText() { return WindowsErrorText(ERROR_PATH_NOT_FOUND); }

std::string MissingFileText() { return WindowsErrorText(ERROR_FILE_NOT_FOUND); }

const char* PrivateTempVariable() { return "TMP"; }

}  // namespace tidewell::testing
