// The extensions an archive carries in its Plugins tree (backups and legacy
// archives alike), read from its listing and its top-level loaders only, so
// looking costs no more than the listing.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "environment/extension_inventory.h"
#include "platform/file_system.h"
#include "restore/zip_reader.h"

namespace tidewell {

// Fails as ZipArchive::Open does for an archive it cannot open; a loader
// that cannot be read leaves its registration unknown.
Result<std::vector<ExtensionItem>> ReadArchiveExtensions(FileSystem& file_system,
                                                         const std::filesystem::path& archive);
// The same from an archive already open.
std::vector<ExtensionItem> ReadArchiveExtensions(ZipArchive& archive);

}  // namespace tidewell
