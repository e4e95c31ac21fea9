#include "platform/windows_api.h"

#include "platform/local_time.h"

namespace tidewell {

// The system's own conversion of that moment's UTC time to local time, which
// applies the daylight saving rule in force then.
std::chrono::seconds LocalUtcOffset(std::chrono::system_clock::time_point when) {
  // FILETIME counts 100 ns steps from 1601; the Unix epoch is 11644473600 s later.
  const auto since_1601 = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()) +
                          std::chrono::seconds(11644473600LL);
  const ULONGLONG ticks = static_cast<ULONGLONG>(since_1601.count()) * 10000000ULL;
  const FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc, local;
  FILETIME local_file;
  if (!::FileTimeToSystemTime(&utc_file, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &local_file)) {
    return std::chrono::seconds(0);
  }
  const ULONGLONG local_ticks =
      (static_cast<ULONGLONG>(local_file.dwHighDateTime) << 32) | local_file.dwLowDateTime;
  return std::chrono::seconds((static_cast<long long>(local_ticks) - static_cast<long long>(ticks)) /
                              10000000LL);
}

// The C runtime reads the zone from the system once by itself; nothing to pin.
void ReadTimeZoneOnce() {}

}  // namespace tidewell
