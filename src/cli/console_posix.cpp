#include <unistd.h>

#include "cli/console.h"

namespace tidewell::cli {

// Terminals here take UTF-8 and escape sequences as they are.
void SetUpStandardStreams() {}

LineRedraw StandardErrorRedraw() {
  return isatty(STDERR_FILENO) == 1 ? LineRedraw::kEraseSequence : LineRedraw::kNotATerminal;
}

}  // namespace tidewell::cli
