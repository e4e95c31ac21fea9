// Executables on Windows end in ".exe" and the window needs a library beside it.
#include "update/window_program.h"

namespace tidewell {

std::string ExecutableFileName(std::string_view stem) { return std::string(stem) + ".exe"; }

// The window reaches the WebView2 runtime through this library, looked for
// beside the program.
std::vector<std::string> WindowProgramCompanions() { return {"WebView2Loader.dll"}; }

}  // namespace tidewell
