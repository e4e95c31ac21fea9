// Linux has no tasklist: the user's processes are read from /proc.
#include "environment/sketchup_process.h"

#include "platform/environment_variables.h"

namespace tidewell {
namespace {

// Inside a Wine prefix only the prefix's own processes belong to the
// environment, otherwise every one.
bool RunsInEnvironment(const SketchUpLocations& locations, int pid) {
  if (locations.wine_prefix() == nullptr) return true;
  const auto environment = ReadProcessEnvironment(pid);
  const auto home = GetEnvironmentVariable("HOME");
  return environment && locations.wine_prefix()->RunsProcessWith(*environment, home.value_or("/"));
}

bool IsSketchUpOf(const SketchUpLocations& locations, const RunningProcess& process) {
  return IsSketchUpProcess(process) && RunsInEnvironment(locations, process.pid);
}

}  // namespace

Result<bool> IsSketchUpRunning(const SketchUpLocations& locations, ProcessRunner&) {
  for (const RunningProcess& process : ListOwnProcesses()) {
    if (IsSketchUpOf(locations, process)) return true;
  }
  return false;
}

Status EndSketchUp(const SketchUpLocations& locations, ProcessRunner&) {
  for (const RunningProcess& process : ListOwnProcesses()) {
    if (IsSketchUpOf(locations, process)) (void)KillProcess(process.pid);
  }
  return Status::Ok();
}

}  // namespace tidewell
