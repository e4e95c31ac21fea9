/*
 * Derives the window program's path from the running one by text alone, without checking that the
 * file exists.
 */
#include "update/window_program.h"

#include "base/path_text.h"
#include "platform/program_path.h"

namespace tidewell {

std::filesystem::path WindowProgramFor(const std::filesystem::path& running) {
  if (running.stem() == "tidewell-cli") {
    // Keeping the extension turns tidewell-cli.exe into tidewell.exe.
    return running.parent_path() / ("tidewell" + PathToUtf8(running.extension()));
  }
  return running;
}

Result<std::filesystem::path> WindowProgramPath() {
  auto running = RunningProgramPath();
  if (!running.ok()) return running.error();
  return WindowProgramFor(*running);
}

}  // namespace tidewell
