#include "environment/sketchup_process.h"

#include "base/unicode_text.h"

namespace tidewell {

bool IsSketchUpProcess(const RunningProcess& process) {
  for (const std::string& name : process.image_names) {
    if (ToUnicodeLower(name) == "sketchup.exe") return true;
  }
  return false;
}

bool IsSketchUpRunning(const SketchUpLocations& locations) {
  for (const RunningProcess& process : ListOwnProcesses()) {
    if (IsSketchUpProcess(process) && locations.RunsProcess(process.pid)) return true;
  }
  return false;
}

void EndSketchUp(const SketchUpLocations& locations) {
  for (const RunningProcess& process : ListOwnProcesses()) {
    if (IsSketchUpProcess(process) && locations.RunsProcess(process.pid)) {
      (void)KillProcess(process.pid);
    }
  }
}

}  // namespace tidewell
