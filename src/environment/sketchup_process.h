// Finding and ending a running SketchUp, so a restore does not replace files
// that SketchUp holds open (and rewrites when it exits).
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process.h"
#include "platform/process_table.h"

namespace tidewell {

// True when any process's image name is "sketchup.exe", compared without
// regard to case ("mysketchup.exe" does not count).
bool IsSketchUpProcess(const RunningProcess& process);
bool IsSketchUpAmong(const std::vector<RunningProcess>& processes);

// True when `tasklist /FI "IMAGENAME eq sketchup.exe" /NH` printed a task:
// its notice that nothing matches does not name the image.
bool TasklistShowsSketchUp(std::string_view output);

// Fails only when the system's tool cannot be started (Windows asks
// `tasklist`; Linux reads the process table and does not use `runner`).
Result<bool> IsSketchUpRunning(ProcessRunner& runner);

// Kills every SketchUp process of the user. What happened is not reported:
// the caller asks IsSketchUpRunning again to see whether it worked. Fails
// only when the system's tool (`taskkill` on Windows) cannot be started.
Status EndSketchUp(ProcessRunner& runner);

}  // namespace tidewell
