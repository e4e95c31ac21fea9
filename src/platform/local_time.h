// The local time zone, as far as the program needs it: how far local
// wall-clock time is ahead of UTC at a given moment (daylight saving
// included). Safe to call from any thread.
#pragma once

#include <chrono>

namespace tidewell {

// East of UTC is positive. Falls back to zero when the system cannot tell.
std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when);

// Makes the program read the local time zone once instead of at every
// conversion (libzip converts the time of every entry when it opens an
// archive: one more system call per entry). The zone stays the system's.
// Call at the very start of main, before any other thread exists: it may
// set an environment variable.
void ReadTimeZoneOnce();

}  // namespace tidewell
