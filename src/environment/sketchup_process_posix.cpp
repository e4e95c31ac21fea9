// Linux has no tasklist: the user's processes are read from /proc.
#include "environment/sketchup_process.h"

namespace tidewell {

Result<bool> IsSketchUpRunning(ProcessRunner&) { return IsSketchUpAmong(ListOwnProcesses()); }

Status EndSketchUp(ProcessRunner&) {
  for (const RunningProcess& process : ListOwnProcesses()) {
    if (IsSketchUpProcess(process)) (void)KillProcess(process.pid);
  }
  return Status::Ok();
}

}  // namespace tidewell
