// The updater on Windows: the batch script run by `cmd` in a console window
// of its own.
#include "base/path_text.h"
#include "platform/command_line_windows.h"
#include "update/updater_script.h"

namespace tidewell {

Updater PlatformUpdater() { return {"qvl_updater.bat", WindowsUpdaterScript()}; }

// cmd /s /c takes the rest of its command line as one command after removing
// the outer pair of quotes: ""script" "download" "program"". Every path is
// quoted, with or without blanks, since cmd also splits at & , ; = and treats
// ^ ( ) specially outside quotes. /d skips the user's AutoRun commands, /e:on
// makes sure %~1 and %~f0 work, /v:off keeps ! in paths literal whatever the
// registry says.
std::vector<std::string> UpdaterCommandLine(const std::filesystem::path& script,
                                            const std::filesystem::path& download,
                                            const std::filesystem::path& program) {
  const std::string command = QuoteCmdArgument(PathToUtf8(script)) + " " +
                              QuoteCmdArgument(PathToUtf8(download)) + " " +
                              QuoteCmdArgument(PathToUtf8(program));
  return {"cmd", "/d", "/e:on", "/v:off", "/s", "/c", "\"" + command + "\""};
}

}  // namespace tidewell
