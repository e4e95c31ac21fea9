// Executable names on Linux and other POSIX systems carry no suffix.
#include "update/window_program.h"

namespace tidewell {

std::string ExecutableFileName(std::string_view stem) { return std::string(stem); }

std::vector<std::string> WindowProgramCompanions() { return {}; }

}  // namespace tidewell
