// Where a backup's archive is written: the output file it may replace, and
// the clean-up of temporary files that killed backups left beside outputs.
//
// FileReplacement names its temporary files ".qvl-" + 16 hexadecimal digits
// + ".tmp"; a backup holds FileSystem::Lock on its own for as long as it
// runs. A killed backup holds nothing, so the next backup into the same
// folder removes its file, and never one that is locked or named otherwise.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

// The file the archive will replace. A link is followed, so the file it
// points at is replaced rather than the link. Refused with the system's text:
// an empty path, a folder, and an existing file without any write permission
// (write-protected, "Permission denied"); with kNotRegularFileText: an
// existing FIFO, device or socket.
Result<std::filesystem::path> ResolveOutputPath(const std::string& output_path);

// True for the names of FileReplacement's temporary files.
bool IsTemporaryArchiveName(std::string_view name);

// Removes the temporary files in `folder` that no running backup holds.
// Files changed in the last few seconds stay: a backup that has just created
// its file may not hold the lock yet. Whatever cannot be removed stays,
// unreported.
void RemoveStaleTemporaries(FileSystem& file_system, const std::filesystem::path& folder);

}  // namespace tidewell
