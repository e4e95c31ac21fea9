// The updater on Windows: the batch script run by `cmd` in a console window
// of its own.
#include "base/path_text.h"
#include "update/updater_script.h"

namespace tidewell {

Updater PlatformUpdater() { return {"qvl_updater.bat", WindowsUpdaterScript()}; }

std::vector<std::string> UpdaterCommandLine(const std::filesystem::path& script,
                                            const std::filesystem::path& download,
                                            const std::filesystem::path& program) {
  return {"cmd", "/c", PathToUtf8(script), PathToUtf8(download), PathToUtf8(program)};
}

}  // namespace tidewell
