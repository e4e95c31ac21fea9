// The updater: a short script that replaces the program file after the
// program has ended, then starts the new version and deletes itself.
//
// The script gets the downloaded program as its first and the program file
// to replace as its second argument; the paths never become part of the
// script's text. Which script a build uses, its file names and how it is
// started are chosen at build time (updater_posix.cpp; a Windows file beside
// it), so the installation logic stays the same everywhere.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tidewell {

// The Windows batch script "qvl_updater.bat": 14 lines joined by CR LF, no
// line end after the last, UTF-8 without byte-order mark (304 bytes).
std::string WindowsUpdaterScript();

// The POSIX shell script "qvl_updater.sh". After 2 seconds it copies the new
// program beside the old one, makes it executable and renames it over the
// old file (never into a folder of that name), so the program file is
// replaced in one step and never seen half-written. On failure it removes
// its partial copy and itself and stops, leaving the download where it was
// and nothing running. On success it removes the download, starts the new
// program in a session of its own and deletes itself.
std::string PosixUpdaterScript();

// Where the POSIX script stages the new program: "<program>.qvl_update",
// beside the program file.
std::filesystem::path StagedProgramPath(const std::filesystem::path& program);

// How long a staged copy stays untouched before it counts as left behind: a
// running updater renames its copy within seconds of writing it.
inline constexpr std::chrono::minutes kStagedProgramAge{10};

// Removes the staged copy an updater killed before its rename left beside
// `program` (tens of megabytes nothing else removes): only a regular file,
// never a link, and only one last changed over kStagedProgramAge ago, so the
// copy of an updater still running is never touched. Failures are ignored.
void RemoveStaleStagedProgram(FileSystem& file_system, const std::filesystem::path& program);

// This platform's choice.
struct Updater {
  std::string script_file_name;  // in the temporary folder
  std::string script_text;
};
Updater PlatformUpdater();

// The command line that starts `script` for `download` and `program`; each
// path reaches the script as one whole argument.
std::vector<std::string> UpdaterCommandLine(const std::filesystem::path& script,
                                            const std::filesystem::path& download,
                                            const std::filesystem::path& program);

}  // namespace tidewell
