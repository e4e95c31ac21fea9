// Restoring the legacy (v1) archives of the maker's older SketchUp extension.
//
// Their plugins come back with the latest release of the extension, fetched
// from the vendor download server, laid over them and the extension's saved
// data put into that fresh copy; their shortcut document becomes the shared
// preferences' shortcut settings. Nothing in the SketchUp folders changes
// before the download succeeded, and like every restore it is all-or-nothing:
// the old Plugins folder is set aside and dropped only at the very end.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "restore/restore_request.h"
#include "restore/restore_session.h"

namespace tidewell {

// "旧版环境升级并部署完毕！", or a message. `roaming_folder` is the target
// version's roaming data folder; the environment switch does not apply. The
// changes go through `session`, like every restore's.
Result<std::string> RestoreLegacyArchive(const RestoreRequest& request,
                                         const std::filesystem::path& roaming_folder,
                                         RestoreServices& services, RestoreSession& session);

}  // namespace tidewell
