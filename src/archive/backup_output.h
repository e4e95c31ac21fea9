// Where a backup's archive is written: the output file it will replace and
// the temporary file beside it that holds the archive until it is complete.
//
// A temporary file is named ".qvl-" + 16 hexadecimal digits + ".tmp" and is
// locked (FileLock) for as long as its backup runs. A backup that was killed
// leaves its file unlocked; the next backup into the same folder removes such
// files, and never one that is locked or named otherwise.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"

namespace tidewell {

// The file the archive will replace. A link is followed, so the file it
// points at is replaced rather than the link. Refused with the system's text:
// an empty path, a folder, and an existing file without any write permission
// (write-protected, "Permission denied"); with kNotRegularFileText: an
// existing FIFO, device or socket.
Result<std::filesystem::path> ResolveOutputPath(const std::string& output_path);

struct TemporaryArchiveFile {
  std::filesystem::path path;
  std::unique_ptr<WritableFile> file;
  FileLock lock;  // held until the backup has moved or removed the file
};

// A new, locked temporary file with an unpredictable name beside `target`,
// created exclusively so that nothing already there is ever opened.
Result<TemporaryArchiveFile> CreateTemporaryBeside(FileSystem& file_system,
                                                   const std::filesystem::path& target);

// True for the names CreateTemporaryBeside gives.
bool IsTemporaryArchiveName(std::string_view name);

// Removes the temporary files in `folder` that no running backup holds.
// Whatever cannot be removed stays, unreported.
void RemoveStaleTemporaries(FileSystem& file_system, const std::filesystem::path& folder);

}  // namespace tidewell
