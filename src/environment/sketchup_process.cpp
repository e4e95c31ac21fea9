#include "environment/sketchup_process.h"

#include "base/unicode_text.h"

namespace tidewell {
namespace {

bool IsSketchUpProcess(const RunningProcess& process) {
  for (const std::string& name : process.image_names) {
    if (ToUnicodeLower(name) == "sketchup.exe") return true;
  }
  return false;
}

}  // namespace

bool IsSketchUpAmong(const std::vector<RunningProcess>& processes) {
  for (const RunningProcess& process : processes) {
    if (IsSketchUpProcess(process)) return true;
  }
  return false;
}

bool IsSketchUpRunning() { return IsSketchUpAmong(ListOwnProcesses()); }

void EndSketchUp() {
  for (const RunningProcess& process : ListOwnProcesses()) {
    if (IsSketchUpProcess(process)) (void)KillProcess(process.pid);
  }
}

}  // namespace tidewell
