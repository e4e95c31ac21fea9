// Swapping a whole SketchUp folder (Plugins, the templates folder, the
// styles folder) for the archive's copy of it.
//
// The old folder is moved aside through the journal and the archive's tree
// below the prefix is written in its place, so afterwards the folder holds
// exactly that tree (an empty folder when the archive has none). Undoing it
// is the journal's business: a failure here returns the message and the
// caller rolls back.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "restore/restore_journal.h"

namespace tidewell {

// `prefix` is "Plugins", "Templates" or "Styles": the entries whose path
// starts with it and "/". A folder this restore already replaced (the same
// folder chosen for templates and styles) is filled again, not moved aside
// a second time.
Status ReplaceFolder(FileSystem& file_system, RestoreJournal& journal,
                     const std::filesystem::path& archive_path, const std::filesystem::path& target,
                     std::string_view prefix);

}  // namespace tidewell
