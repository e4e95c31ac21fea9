// The updater on Linux and other POSIX systems: a shell script run by `sh`.
#include "update/updater_script.h"

namespace tidewell {

Updater PlatformUpdater() { return {"qvl_updater.sh", PosixUpdaterScript()}; }

std::vector<std::string> UpdaterCommandLine(const std::filesystem::path& script,
                                            const std::filesystem::path& download,
                                            const std::filesystem::path& program) {
  return {"sh", script.string(), download.string(), program.string()};
}

}  // namespace tidewell
