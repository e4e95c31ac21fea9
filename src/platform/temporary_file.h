// Temporary files written beside the file they become (see FileReplacement),
// and the clean-up of those a killed process left behind.
//
// Every such file is named ".qvl-" + 16 lower-case hexadecimal digits +
// ".tmp": unpredictable, so it is created exclusively and nothing already
// there (a planted link, say) is ever opened, and short, so it fits beside
// any name. A process that keeps one open for long (a backup writing its
// archive) holds FileSystem::Lock on it for as long as it runs; a killed
// process holds nothing. One rule decides what a clean-up removes, for the
// backup's output folder and the restore's folders alike.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tidewell {

// A fresh random name of that form.
std::string NewTemporaryFileName();

// True for exactly the names NewTemporaryFileName makes.
bool IsTemporaryFileName(std::string_view name);

// What a clean-up does with a temporary file changed in the last few
// seconds that nobody holds: the process that has just made it may not hold
// its lock yet.
enum class FreshTemporaryFiles {
  kKeep,
  // For a caller that must leave nothing behind of an interrupted run of its
  // own that may have ended a moment ago (a restore, under its version's
  // lock, finishing the one killed before it). A file a running process
  // holds still stays.
  kRemove,
};

// Removes from `folder` (not below it) the regular files with such a name
// that nobody holds the lock of (and, by `fresh`, that were last changed
// more than a few seconds ago). Links, folders and other names stay, and so
// does whatever cannot be removed, unreported.
void RemoveStaleTemporaryFiles(FileSystem& file_system, const std::filesystem::path& folder,
                               FreshTemporaryFiles fresh = FreshTemporaryFiles::kKeep);

}  // namespace tidewell
