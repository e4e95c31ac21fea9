// Checking an archive without restoring it: every entry is read through the
// same reader a restore uses (sizes and CRC-32 checked at the end of each
// entry), every name is put through the entry path rule, and the manifest
// is read the way a restore reads it. Nothing on disk changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/result.h"
#include "environment/carried_parts.h"
#include "platform/file_system.h"

namespace tidewell {

// One problem, by the name of the entry it concerns (empty for the archive
// as a whole).
struct EntryProblem {
  std::string entry;
  std::string problem;
};

struct ArchiveVerification {
  std::uint64_t entries = 0;           // file entries read
  std::uint64_t bytes = 0;             // their data, as read
  std::vector<EntryProblem> problems;  // in central-directory order
};

// Fails only when the file cannot be opened or is not a ZIP archive at all;
// every other problem is listed, and checking goes on after each. Progress
// is reported on `progress`, when given. Entries of the trees of `carried`
// that would land on one path are a problem.
Result<ArchiveVerification> VerifyArchive(FileSystem& file_system,
                                          const std::filesystem::path& archive_path,
                                          ProgressListener* progress = nullptr,
                                          const CarriedParts& carried = BuiltInCarriedParts());

}  // namespace tidewell
