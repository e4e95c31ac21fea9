#include <stdlib.h>
#include <time.h>

#include "platform/local_time.h"

namespace tidewell {

std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when) {
  const time_t seconds = std::chrono::system_clock::to_time_t(when);
  struct tm local;
  // localtime_r, unlike localtime, shares no buffer between threads.
  if (::localtime_r(&seconds, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

void ReadTimeZoneOnce() {
  // With TZ unset the C library checks /etc/localtime for changes at every
  // conversion; naming that same file pins it after the first read.
  if (::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace tidewell
