// The user's private folder for temporary files.
//
// On Windows this is the user's own temporary folder. On Linux /tmp is shared
// between users, so predictable names there could be planted by someone else:
// we use $XDG_RUNTIME_DIR when it is set, otherwise $TMPDIR (or /tmp) joined with
// a folder named for the user, created with mode 0700 and refused unless it is
// a real directory owned by us and closed to others.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace tidewell {

Result<std::filesystem::path> PrivateTempDir();

}  // namespace tidewell
