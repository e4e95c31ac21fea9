// Finding and ending a running SketchUp, so a restore does not replace files
// that SketchUp holds open (and rewrites when it exits).
#pragma once

#include <vector>

#include "base/result.h"
#include "platform/process_table.h"

namespace tidewell {

// True when any process's image name is "sketchup.exe", compared without
// regard to case ("mysketchup.exe" does not count).
bool IsSketchUpAmong(const std::vector<RunningProcess>& processes);

bool IsSketchUpRunning();

// Kills every SketchUp process of the user. What happened is not reported:
// the caller asks IsSketchUpRunning again to see whether it worked.
void EndSketchUp();

}  // namespace tidewell
