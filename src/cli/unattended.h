// What `check` and `restore` need when a fleet tool runs them on many
// workstations with nobody watching: an archive fetched from the office's
// server and pinned by its SHA-256 digest, a wait for SketchUp to close, a
// run log many runs can append to at once, and a folder of dated safety
// backups that keeps only the newest.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "cli/cli_output.h"
#include "cli/command_line.h"
#include "environment/sketchup_locations.h"
#include "restore/restore_plan.h"

namespace tidewell::cli {

// The archive a run works on: the file named on the command line, or one
// downloaded from an https address into the user's private temporary folder
// and removed when this object goes.
struct ArchiveSource {
  ArchiveSource() = default;
  ArchiveSource(ArchiveSource&& other) noexcept;
  ArchiveSource& operator=(ArchiveSource&&) = delete;
  ~ArchiveSource();

  std::filesystem::path path;  // the file read
  std::string shown;           // the operand: the file, or the address for people
  std::string sha256;          // the file's digest, lower-case hexadecimal
  bool downloaded = false;     // then `path` is removed with this object
};

// A failure to get the archive, with the exit status it ends the run in.
struct SourceFailure {
  int exit_status;
  std::string message;
};

// Takes the ARCHIVE operand and --sha256. An https address is downloaded
// with curl (only https, also for redirects); http:// and other addresses are
// refused (kExitUsage), as is a --sha256 that is no SHA-256 text. When
// --sha256 is given, the file (downloaded or not) must have that digest:
// otherwise kExitDigestMismatch and the download is removed. A download that
// fails ends in `download_failure_status`. Without --sha256 an https archive
// is said, in the text output, not to be pinned.
std::optional<ArchiveSource> GetArchive(const ParsedCommandLine& command_line,
                                        const CliOutput& output, int download_failure_status,
                                        SourceFailure& failure);

// An address as outputs and logs show it: without a user name and password
// and with any query ("?…"), where shared-access tokens travel. Anything
// that is no address comes back as it is.
std::string AddressForPeople(std::string_view address);

// The SHA-256 digest of a file, lower-case hexadecimal.
Result<std::string> FileSha256(const std::filesystem::path& file);

// Waits up to `seconds` for every SketchUp of the environment to close,
// asking once a second. Answers whether SketchUp still runs.
Result<bool> SketchUpStillRunning(const SketchUpLocations& locations, std::chrono::seconds wait,
                                  const CliOutput& output);

// "AutoBackup_BeforeRestore_SU2024_20260131-142501.qvl" in `folder` (created
// when missing), the date and time the local ones; "_2", "_3", … when taken.
Result<std::filesystem::path> DatedSafetyBackupPath(const std::filesystem::path& folder,
                                                    const std::string& version);
// Removes all but the newest `keep` dated safety backups of `version` from
// `folder`: only files of DatedSafetyBackupPath's form, never anything else.
// Answers the files removed.
std::vector<std::filesystem::path> PruneSafetyBackups(const std::filesystem::path& folder,
                                                      const std::string& version, std::size_t keep);

// The differences of a plan (PlanDifferences) in a run log's terms: per
// folder its counts of added, changed and removed files, per preference file
// the changed members.
Json ChangeSummary(const RestorePlan& differences);

// Appends `record` with the time, this machine's and user's names as one
// line of JSON to `log`, in one write to a file opened for appending, so
// lines of runs that append at once never mix.
Status AppendRunLog(const std::filesystem::path& log, Json record);

// Platform parts (unattended_posix.cpp / unattended_windows.cpp).
std::string MachineName();
std::string UserName();
// Opens `file` for appending (created when missing) and writes `line` with
// one call.
Status AppendWhole(const std::filesystem::path& file, std::string_view line);

}  // namespace tidewell::cli
