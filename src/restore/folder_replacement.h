// Swapping a SketchUp folder (Plugins, the templates folder, the styles
// folder) for the archive's copy of it.
//
// The restore session moves the old folder aside; FillFromArchive writes the
// archive's tree below a prefix into the empty folder, and the items of the
// old folder that no backup carries are then moved back (FindKeptItems,
// MoveKeptItems): SketchUp's own extensions in Plugins, and a templates
// folder's report.pdf and photos/. Undoing all of it is the journal's
// business.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/progress.h"
#include "base/result.h"
#include "platform/file_system.h"
#include "restore/restore_plan.h"
#include "restore/zip_reader.h"

namespace tidewell {

// Writes `archive`'s entries below `prefix` into `folder`. The restore opens
// its archive once and fills every folder from that one handle, so the
// entries checked before the first change are the entries written.
// `prefix` is "Plugins", "Templates" or "Styles": the entries whose path
// starts with it and "/". With a `carried_extension` ("skp", "style") only
// folders and files with that extension are written: a backup holds nothing
// else there, and the folder's other items belong to the user. The folder
// exists afterwards even when the archive has nothing for it. Progress is
// counted on `meter`, when given.
Status FillFromArchive(ZipArchive& archive, FileSystem& file_system,
                       const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view carried_extension, ProgressMeter* meter = nullptr);

// What FillFromArchive would write into `folder`, from the same entries by
// the same rule, changing nothing.
struct RefillPreview {
  std::uint64_t files = 0;  // files written, and their bytes
  std::uint64_t bytes = 0;
  // With `describe`: against the folder as it is now, every file added,
  // replaced or removed (the kept items of FindKeptItems survive), sorted
  // by kind and path. Fails when the folder cannot be listed.
  std::vector<PlannedFileChange> changes;
};
Result<RefillPreview> PreviewRefill(const ZipArchive& archive, const std::filesystem::path& folder,
                                    std::string_view prefix, std::string_view carried_extension,
                                    bool describe);

// The items of `set_aside` a backup would not carry, as paths relative to it,
// each as large as it can be: anything under a built-in extension's name, a
// file without the extension (a link counts as what it points at; with no
// extension given every file is carried), or a folder holding no carried
// file at all, taken whole
// unless the refilled folder has a folder of the same name (then its items
// are looked at one by one). Fails when a folder cannot be listed.
Result<std::vector<std::filesystem::path>> FindKeptItems(const std::filesystem::path& set_aside,
                                                         const std::filesystem::path& refilled,
                                                         std::string_view carried_extension);

// Moves each kept item from `set_aside` to the same place in `refilled`; the
// user's item wins over anything the archive put there.
Status MoveKeptItems(FileSystem& file_system, const std::filesystem::path& set_aside,
                     const std::filesystem::path& refilled,
                     const std::vector<std::filesystem::path>& kept);

}  // namespace tidewell
