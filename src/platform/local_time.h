// The local time zone, as far as the program needs it: how far local
// wall-clock time is ahead of UTC at a given moment (daylight saving
// included). Safe to call from any thread.
#pragma once

#include <chrono>

namespace tidewell {

// East of UTC is positive. Falls back to zero when the system cannot tell.
std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when);

}  // namespace tidewell
