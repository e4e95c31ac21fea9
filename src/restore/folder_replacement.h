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
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/progress.h"
#include "base/result.h"
#include "platform/file_system.h"
#include "restore/item_choice.h"
#include "restore/restore_plan.h"
#include "restore/zip_reader.h"

namespace tidewell {

// Writes `archive`'s entries below `prefix` into `folder`. The restore opens
// its archive file once and fills every folder from that open file (through
// a handle per thread), so the entries checked before the first change are
// the entries written.
// `prefix` is "Plugins", "Templates" or "Styles": the entries whose path
// starts with it and "/". With a `carried_extension` ("skp", "style") only
// folders and files with that extension are written: a backup holds nothing
// else there, and the folder's other items belong to the user. The folder
// exists afterwards even when the archive has nothing for it. Progress is
// counted on `meter`, when given; `stop` ends the fill early, failing.
// With a `choice` only the chosen items of the tree are written; every
// function below takes the same choice and follows the same rule.
Status FillFromArchive(ZipArchive& archive, FileSystem& file_system,
                       const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view carried_extension, ProgressMeter* meter = nullptr,
                       std::stop_token stop = {}, const ItemChoice* choice = nullptr);

// The files FillFromArchive writes for one tree, and their bytes.
struct RefillCount {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// One archive tree a restore writes out: FillFromArchive's `prefix` and
// `carried_extension`.
struct RefillTree {
  std::string_view prefix;
  std::string_view carried_extension;
  const ItemChoice* choice = nullptr;
};

// What FillFromArchive writes for each of `trees` (the counts in the same
// order), by the same rule, in one walk over the entries: a restore's
// progress totals, known before the first change.
std::vector<RefillCount> CountRefills(const ZipArchive& archive, std::span<const RefillTree> trees);

// What FillFromArchive would write into `folder`, changing nothing.
struct RefillPreview {
  RefillCount incoming;
  // Against the folder as it is now, every file added, replaced or removed
  // (the kept items of FindKeptItems survive), sorted by kind and path.
  std::vector<PlannedFileChange> changes;
};
// Fails when the folder cannot be listed. With `merge` the folder is not
// emptied (a folder that is not SketchUp's own): nothing is removed and only
// the incoming paths are looked at.
Result<RefillPreview> PreviewRefill(FileSystem& file_system, const ZipArchive& archive,
                                    const std::filesystem::path& folder,
                                    std::string_view prefix, std::string_view carried_extension,
                                    bool merge = false, const ItemChoice* choice = nullptr);

// Where FillFromArchive writes, relative to the folder: every file, and every
// folder it creates on the way (parents before children).
struct RefillPaths {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
};
RefillPaths ListRefillPaths(const ZipArchive& archive, std::string_view prefix,
                            std::string_view carried_extension,
                            const ItemChoice* choice = nullptr);

// Stops, naming the item, where the folder as it is now cannot take the
// archive's tree without losing something in silence: a file or link of the
// user's where the archive puts a folder (a restored folder would lose to it,
// or it to the folder) and, with `merge`, a folder where the archive puts a
// file. Files a replacement carries anyway (and so replaces) do not count.
Status CheckRefillFits(FileSystem& file_system, const std::filesystem::path& folder,
                       const RefillPaths& paths, std::string_view carried_extension, bool merge);

// The items of `set_aside` a backup would not carry, as paths relative to it,
// each as large as it can be: anything under a built-in extension's name, a
// file without the extension (a link counts as what it points at; with no
// extension given every file is carried), or a folder holding no carried
// file at all, taken whole
// unless the refilled folder has a folder of the same name (then its items
// are looked at one by one). With a `choice`, every top-level item it does not
// take is kept whole too. Fails when a folder cannot be listed.
Result<std::vector<std::filesystem::path>> FindKeptItems(FileSystem& file_system,
                                                         const std::filesystem::path& set_aside,
                                                         const std::filesystem::path& refilled,
                                                         std::string_view carried_extension,
                                                         const ItemChoice* choice = nullptr);

// Moves each kept item from `set_aside` to the same place in `refilled`; the
// user's item wins over anything the archive put there.
Status MoveKeptItems(FileSystem& file_system, const std::filesystem::path& set_aside,
                     const std::filesystem::path& refilled,
                     const std::vector<std::filesystem::path>& kept);

}  // namespace tidewell
