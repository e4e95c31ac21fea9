// Showing a file in the desktop's file manager, like `explorer /select,<path>`.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "platform/process.h"

namespace tidewell {

// Asks the file manager to open the folder that holds `path` with the item
// selected, or, when the file manager cannot be asked or does not answer,
// opens that folder with the desktop's default handler. The helper program is
// started detached and never waited for; the path need not exist. Fails only
// when the helper cannot be started.
Status RevealInFileManager(const std::filesystem::path& path, ProcessRunner& runner);

}  // namespace tidewell
