// Windows' own tools find and end SketchUp, started without a console window.
// Every SketchUp of the user counts: Windows has one environment per user.
#include "environment/sketchup_process.h"

namespace tidewell {

Result<bool> IsSketchUpRunning(const SketchUpLocations&, ProcessRunner& runner) {
  auto listed = runner.Run({"tasklist", "/FI", "IMAGENAME eq sketchup.exe", "/NH"});
  if (!listed.ok()) return listed.error();
  return TasklistShowsSketchUp(listed->standard_output);
}

Status EndSketchUp(const SketchUpLocations&, ProcessRunner& runner) {
  // Its output and exit code do not matter: the page asks again.
  auto ended = runner.Run({"taskkill", "/F", "/IM", "sketchup.exe"});
  if (!ended.ok()) return ended.error();
  return Status::Ok();
}

}  // namespace tidewell
