// What an archive holds, for the restore screen: which generation wrote it
// ("v2": a root manifest.json, "v1": a root metadata.json, the legacy archives)
// and its descriptive document, passed on unchanged.
//
// Only the central directory and the one descriptive entry are read; the
// rest of the archive is not looked at, so damaged trees show only when the
// archive is restored. Nothing on disk changes.
#pragma once

#include <filesystem>

#include "base/json.h"
#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

// {"data": <the descriptive document>, "engine": "v2" | "v1"}, or a message.
Result<Json> ReadBackupInfo(FileSystem& file_system, const std::filesystem::path& archive_path);

}  // namespace tidewell
