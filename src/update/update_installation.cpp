#include "update/update_installation.h"

#include "base/unicode_text.h"
#include "update/updater_script.h"
#include "update/vendor_server.h"
#include "update/window_program.h"

namespace tidewell {

bool IsHttpsAddress(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  return address.size() > kScheme.size() &&
         ToAsciiLower(address.substr(0, kScheme.size())) == kScheme;
}

Status StartUpdate(ProcessRunner& runner, FileSystem& file_system, std::string_view download_url,
                   const std::filesystem::path& program, const std::filesystem::path& temp_dir) {
  const std::filesystem::path download = temp_dir / ExecutableFileName(kUpdateDownloadStem);
  const Updater updater = PlatformUpdater();
  const std::filesystem::path script = temp_dir / updater.script_file_name;

  if (!IsHttpsAddress(download_url)) return Error{std::string(kUpdateDownloadFailed)};

  // curl does not create its output file for an empty body; a file from an
  // earlier attempt must not pass for a successful download.
  if (Status removed = file_system.RemoveFile(download); !removed.ok()) return removed;
  const auto finished = runner.Run(NewExecutableTransfer(download_url, download));
  if (!finished.ok()) return finished.status();
  std::error_code error;
  if (finished->exit_code != 0 || !std::filesystem::is_regular_file(download, error)) {
    return Error{std::string(kUpdateDownloadFailed)};
  }

  if (Status written = file_system.WriteWholeFile(script, updater.script_text); !written.ok()) {
    return written;
  }
  return runner.StartDetached(UpdaterCommandLine(script, download, program));
}

}  // namespace tidewell
