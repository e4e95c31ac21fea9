// Asks tests/wine/unix_helper.py, which scripts/test-windows runs beside Wine,
// to run a Linux program: for the stand-ins and test helpers that need what
// Wine has no Windows build of (curl, openssl, Python). Windows only.
#pragma once

#include "base/json.h"
#include "base/result.h"

namespace tidewell::testing {

// Sends `request` (see unix_helper.py) and waits for the answer, two minutes
// at most. Fails when TIDEWELL_UNIX_HELPER names no spool folder, nothing
// answers in time, or the answer is unreadable.
Result<Json> AskUnixHelper(const Json& request);

}  // namespace tidewell::testing
