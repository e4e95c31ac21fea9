// Finding and ending a running SketchUp, so a restore does not replace files
// that SketchUp holds open (and rewrites when it exits).
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "environment/sketchup_locations.h"
#include "platform/process.h"
#include "platform/process_table.h"

namespace tidewell {

// True when one of the process's image names is "sketchup.exe", compared
// without regard to case ("mysketchup.exe" does not count).
bool IsSketchUpProcess(const RunningProcess& process);

// True when `tasklist /FI "IMAGENAME eq sketchup.exe" /NH` printed a task:
// its notice that nothing matches does not name the image.
bool TasklistShowsSketchUp(std::string_view output);

// Why a restore or an undo does not start while SketchUp runs.
inline constexpr char kSketchUpRunning[] =
    "SketchUp 正在运行: 为了保证环境数据能被正确恢复，请保存模型并关闭 SketchUp 后继续。";

// Whether a SketchUp of this environment runs. Windows asks `tasklist` through
// `runner` and fails only when it cannot be started; Linux reads the process
// table, where under Wine only a SketchUp of the prefix worked on counts (one
// in another prefix works on other files).
Result<bool> IsSketchUpRunning(const SketchUpLocations& locations, ProcessRunner& runner);

// Kills every SketchUp process of the user in this environment. What happened
// is not reported: the caller asks IsSketchUpRunning again to see whether it
// worked. Fails only when the system's tool (`taskkill` on Windows) cannot be
// started.
Status EndSketchUp(const SketchUpLocations& locations, ProcessRunner& runner);

}  // namespace tidewell
