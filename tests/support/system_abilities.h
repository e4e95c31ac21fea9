// What a test needs of the system it runs on that not every system the tests
// run on has (the Windows build runs them under Wine too). A test that needs
// what this system lacks skips itself and says why:
//
//   TIDEWELL_SKIP_WITHOUT(Ability::kFifos);
//
// Linux has every ability; system_abilities_windows.cpp says what Windows
// lacks and why.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tidewell::testing {

enum class Ability {
  kSymbolicLinks,     // a test may make symbolic links
  kFifos,             // named pipes in the file system
  kByteNames,         // file names of any bytes but "/" ("\\" and bytes that are no UTF-8)
  kPermissionBits,    // POSIX permission bits (the owner's write bit, for root too)
  kLinuxPrograms,     // Linux programs and tools by path: /bin/sh, /bin/sleep, script, sha256sum
  kWinePrefixes,      // Wine prefixes: how Linux reaches SketchUp's data
  kNonTextVariables,  // environment variables holding bytes that are no text
  kLinuxDownload,     // the Linux build's own program kind and download
};

// "" when this system has the ability, else why a test needing it cannot run.
std::string WhyLacking(Ability ability);

// Makes a FIFO at `path`; false where there are none (see kFifos).
bool MakeFifo(const std::filesystem::path& path);

// `path` as the system takes it letter for letter: on Windows the "\\?\\"
// form, which keeps trailing dots and blanks of names. `path` is absolute.
std::filesystem::path LiteralPath(const std::filesystem::path& path);

// A path that names a device, not a file: /dev/null, or NUL on Windows.
std::filesystem::path DevicePath();

// What the system says when a file is created in a folder that does not
// exist (Windows tells a missing folder from a missing file).
std::string MissingFolderText();

// What the system says when a file to be opened does not exist.
std::string MissingFileText();

// The environment variable that places the program's private temporary
// folder (platform/private_temp_dir.h): XDG_RUNTIME_DIR, or TMP on Windows.
const char* PrivateTempVariable();

}  // namespace tidewell::testing

#define TIDEWELL_SKIP_WITHOUT(ability)                                                       \
  if (const std::string tidewell_why_lacking = ::tidewell::testing::WhyLacking(ability);     \
      !tidewell_why_lacking.empty())                                                         \
  GTEST_SKIP() << tidewell_why_lacking
