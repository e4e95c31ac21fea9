// Finding and ending a running SketchUp, so a restore does not replace files
// that SketchUp holds open (and rewrites when it exits).
#pragma once

#include <vector>

#include "base/result.h"
#include "environment/sketchup_locations.h"
#include "platform/process_table.h"

namespace tidewell {

// True when one of the process's image names is "sketchup.exe", compared
// without regard to case ("mysketchup.exe" does not count).
bool IsSketchUpProcess(const RunningProcess& process);

// Whether a SketchUp of this environment runs (under Wine: one of its prefix;
// a SketchUp in another prefix works on other files).
bool IsSketchUpRunning(const SketchUpLocations& locations);

// Kills every SketchUp process of the user in this environment. What happened
// is not reported: the caller asks IsSketchUpRunning again to see whether it
// worked.
void EndSketchUp(const SketchUpLocations& locations);

}  // namespace tidewell
