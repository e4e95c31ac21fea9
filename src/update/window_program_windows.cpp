// Executables on Windows end in ".exe".
#include "update/window_program.h"

namespace tidewell {

std::string ExecutableFileName(std::string_view stem) { return std::string(stem) + ".exe"; }

}  // namespace tidewell
