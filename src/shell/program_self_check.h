// What the programs do when started with --self-check (update/self_check.h):
// check what they carry, then print their answer line. Runs before any
// toolkit is touched, so it needs no display.
#pragma once

#include <ostream>
#include <span>

#include "shell/ui_files.h"

namespace tidewell {

// Inflates every file of `ui_files` (the embedded front end; empty for a
// program without one) and, when all are whole, writes
// SelfCheckAnswer(this version) to `out` and flushes it. Answers the exit
// status: 0 when the check passed and the answer was written, 1 otherwise
// (with the reason on standard error).
int RunSelfCheck(std::ostream& out, std::span<const EmbeddedFile> ui_files);

}  // namespace tidewell
