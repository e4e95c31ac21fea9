/*
 * Counts the openings of one path and redirects them to the replacement once the allowance is used
 * up.
 */
#include "support/restore_swapped_archive.h"

namespace tidewell::testing {

Result<std::unique_ptr<ReadableFile>> SwappedArchiveFileSystem::OpenForReading(
    const std::filesystem::path& path) {
  // The count falls only when the path matches. With an allowance of 1 the first opening sees 1
  // and passes, the second sees 0 and is redirected.
  if (path == archive_ && allowed_-- <= 0) return RealFileSystem().OpenForReading(replacement_);
  return RealFileSystem().OpenForReading(path);
}

}  // namespace tidewell::testing
