// Executables on Windows end in ".exe".
#include "update/window_program.h"

namespace tidewell {

std::string ExecutableFileName(std::string_view stem) { return std::string(stem) + ".exe"; }

// The window reaches the WebView2 runtime by itself: it starts as one file.
// (An SDK loader someone put beside it is used there but never deployed.)
std::vector<std::string> WindowProgramCompanions() { return {}; }

}  // namespace tidewell
