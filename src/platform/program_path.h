// Where the running program's own executable lives.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace tidewell {

Result<std::filesystem::path> RunningProgramPath();

}  // namespace tidewell
