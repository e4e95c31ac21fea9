/*
 * Builds the JSON tree of a manifest and, separately, the RFC 3339 text of a time point. The two
 * functions share no state: ToJson copies created_at as it stands, so the time must be formatted
 * before the manifest is serialised.
 */
#include "archive/backup_manifest.h"

#include <cstdio>
#include <cstdlib>

namespace tidewell {

Json BackupManifest::ToJson() const {
  Json summary = {
      {"env_count", payload.env_count},         {"has_env", payload.has_env},
      {"has_plugins", payload.has_plugins},     {"has_shortcuts", payload.has_shortcuts},
      {"plugins_count", payload.plugins_count}, {"shortcuts_count", payload.shortcuts_count}};
  // An unset template leaves the key out altogether instead of writing null.
  if (payload.default_template) summary["default_template"] = *payload.default_template;
  return Json{{"created_at", created_at},           {"creator", kManifestCreator},
              {"creator_version", creator_version}, {"description", description},
              {"payload", std::move(summary)},      {"su_version", su_version},
              {"version", kManifestFormatVersion}};
}

std::string FormatRfc3339(std::chrono::system_clock::time_point when,
                          std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  // Counting in nanoseconds whatever the clock's own tick is lets the divisions below rely on one
  // unit.
  const auto local = time_point_cast<nanoseconds>(when) + utc_offset;
  // floor rounds towards the past, so the time of day stays non-negative even before 1970.
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss time{local - day};
  char text[64];
  int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()));
  const long long fraction = time.subseconds().count();
  // The coarsest unit is tried first: 120000000 ns gives ".120", 120001000 gives ".120001" and 7
  // gives ".000000007".
  if (fraction % 1000000 == 0 && fraction != 0) {
    length += std::snprintf(text + length, sizeof text - length, ".%03lld", fraction / 1000000);
  } else if (fraction % 1000 == 0 && fraction != 0) {
    length += std::snprintf(text + length, sizeof text - length, ".%06lld", fraction / 1000);
  } else if (fraction != 0) {
    length += std::snprintf(text + length, sizeof text - length, ".%09lld", fraction);
  }
  const long long offset_minutes = duration_cast<minutes>(utc_offset).count();
  // The sign is printed on its own, because -210 minutes would otherwise put a minus on both
  // parts; 210 gives "-03:30".
  const long long magnitude = std::llabs(offset_minutes);
  std::snprintf(text + length, sizeof text - length, "%c%02lld:%02lld",
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace tidewell
