// The manifest at the root of every archive ("manifest.json"): who wrote the
// archive and when, which SketchUp version it comes from, and what it holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace tidewell {

inline constexpr char kManifestEntryName[] = "manifest.json";
inline constexpr char kManifestFormatVersion[] = "1.0";
inline constexpr char kManifestCreator[] = "Quorvel Sync";

// The parts the archive carries and, for those, the counts the caller
// supplied (the writer does not count them). A part that was selected but
// whose sources were all missing is not carried: its flag is false and its
// count 0, so a restore never empties a folder for it.
struct PayloadSummary {
  bool has_plugins = false;
  bool has_shortcuts = false;
  bool has_env = false;
  std::uint64_t plugins_count = 0;
  std::uint64_t shortcuts_count = 0;
  std::uint64_t env_count = 0;
  std::optional<std::string> default_template;  // bare file name
};

struct BackupManifest {
  std::string created_at;  // see FormatRfc3339
  std::string creator_version;
  std::string description;
  std::string su_version;
  PayloadSummary payload;

  Json ToJson() const;
};

// RFC 3339 with a numeric offset: "2024-05-01T09:30:00+08:00". A sub-second
// part appears only when it is not zero, with 3, 6 or 9 digits (the fewest
// that hold it exactly); a zero offset is "+00:00", never "Z". The offset is
// written in whole minutes.
std::string FormatRfc3339(std::chrono::system_clock::time_point when,
                          std::chrono::seconds utc_offset);

}  // namespace tidewell
