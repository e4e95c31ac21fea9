// Where a backup's archive is written: the output file it may replace. The
// archive is written to a temporary file beside it (platform/temporary_file.h),
// whose lock the backup holds for as long as it runs.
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
// existing FIFO, device or socket (what a file is, `file_system` tells: on
// Windows NUL and CON are devices only the system's own calls recognise).
Result<std::filesystem::path> ResolveOutputPath(FileSystem& file_system,
                                                const std::string& output_path);

}  // namespace tidewell
