#include "update/update_installation.h"

#include "base/unicode_text.h"
#include "update/self_check.h"
#include "update/updater_script.h"
#include "update/vendor_server.h"
#include "update/window_program.h"

namespace tidewell {
namespace {

// Makes the checked download executable and runs its self-check. Only the
// owner gains the right to run it; the updater makes the installed copy
// executable for everyone who could run the old one.
Status PassesItsSelfCheck(ProcessRunner& runner, FileSystem& file_system,
                          const std::filesystem::path& downloaded) {
  std::error_code error;
  const auto mode = std::filesystem::status(downloaded, error).permissions();
  if (error) return Error{"the download cannot be examined"};
  if (Status executable =
          file_system.SetPermissions(downloaded, mode | std::filesystem::perms::owner_exec);
      !executable.ok()) {
    return executable;
  }
  const auto ran = runner.RunWithin(SelfCheckCommandLine(downloaded), kSelfCheckTimeLimit);
  if (!ran.ok()) return ran.status();
  if (ran->exit_code != 0 || !IsSelfCheckAnswer(ran->standard_output)) {
    return Error{"the download fails its self-check"};
  }
  return Status::Ok();
}

}  // namespace

bool IsHttpsAddress(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  return address.size() > kScheme.size() &&
         ToAsciiLower(address.substr(0, kScheme.size())) == kScheme;
}

Status StartUpdate(ProcessRunner& runner, FileSystem& file_system,
                   const ProgramDownload& download, const ProgramKind& expected,
                   const std::filesystem::path& program, const std::filesystem::path& temp_dir) {
  const std::filesystem::path downloaded = temp_dir / ExecutableFileName(kUpdateDownloadStem);
  const Updater updater = PlatformUpdater();
  const std::filesystem::path script = temp_dir / updater.script_file_name;
  const Error failed{std::string(kUpdateDownloadFailed)};

  // What a killed updater left beside the program goes first, whatever
  // becomes of this update.
  RemoveStaleStagedProgram(file_system, program);
  if (!IsHttpsAddress(download.url)) return failed;
  if (download.sha256 && !IsSha256Text(*download.sha256)) return failed;

  // A file from an earlier attempt must not pass for this download.
  if (Status removed = file_system.RemoveFile(downloaded); !removed.ok()) return removed;
  const auto finished = runner.Run(NewExecutableTransfer(download.url, downloaded));
  if (!finished.ok()) return finished.error();
  std::error_code error;
  if (finished->exit_code != 0 || !std::filesystem::is_regular_file(downloaded, error)) {
    return failed;
  }
  // curl saves an empty body as an empty file, a server may answer 200 with
  // part of the program, and an address may serve the program of another
  // system: none of these may replace the running one. A whole program of
  // this system still runs its self-check before it replaces anything.
  if (!CheckProgramFile(file_system, downloaded, expected, download.sha256).ok() ||
      !PassesItsSelfCheck(runner, file_system, downloaded).ok()) {
    (void)file_system.RemoveFile(downloaded);
    return failed;
  }

  if (Status written = file_system.WriteWholeFile(script, updater.script_text); !written.ok()) {
    return written;
  }
  return runner.StartDetached(UpdaterCommandLine(script, downloaded, program));
}

}  // namespace tidewell
