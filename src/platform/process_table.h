// The current user's running processes, for finding and ending SketchUp on
// POSIX systems (Windows asks tasklist and taskkill:
// environment/sketchup_process_windows.cpp).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tidewell {

struct RunningProcess {
  int pid = 0;
  // Every name the process is known by: the file name of its executable, the
  // kernel's short name and the last component of its argv[0]. A program run
  // under Wine shows its Windows image name (SketchUp.exe) only in the latter.
  std::vector<std::string> image_names;
};

// Processes of the current user, this process excluded. Processes that have
// ended (zombies not yet collected by their parent), vanish or cannot be read
// while the list is made are left out.
std::vector<RunningProcess> ListOwnProcesses();

// The process's environment as it was when it started (name -> value), or
// nothing when it cannot be read (the process is gone or not ours).
std::optional<std::map<std::string, std::string>> ReadProcessEnvironment(int pid);

// Ends the process at once (SIGKILL).
Status KillProcess(int pid);

}  // namespace tidewell
