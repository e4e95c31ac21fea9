// How many user extensions, shortcuts and templates/styles a SketchUp version
// holds, and roughly how large an archive of the selected parts would be.
// The counts travel on into the backup's manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "environment/carried_parts.h"
#include "environment/sketchup_locations.h"

namespace tidewell {

struct EnvironmentStatistics {
  std::uint64_t env_count = 0;        // .skp and .style files
  std::uint64_t plugins_count = 0;    // user loader scripts directly in Plugins
  std::uint64_t shortcuts_count = 0;  // SketchUp's own Num_Shortcuts
  double total_mb = 0;                // whole MiB, halves rounded away from zero
  // The bytes of the selected Plugins, template and style files, the part
  // of the total a backup copies from folders (links to files count as
  // nothing). Not shown; a backup made right after takes it as its progress
  // total instead of measuring every file again.
  std::uint64_t folder_bytes = 0;

  // The count of a part: plugins_count, shortcuts_count or env_count.
  std::uint64_t& CountOf(Part part);

  Json ToJson() const;
};

// A running count of files and their bytes.
struct ItemTally {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

// Adds every regular file below `folder` (links followed for that test) whose
// extension is `extension` (given without the dot, compared ignoring case;
// "" takes every file).
// A missing folder adds nothing.
void CountItems(FileSystem& file_system, const std::filesystem::path& folder,
                std::string_view extension, ItemTally& tally);

// Counts the selected parts of `carried`. Fails only with "无法定位 SU
// Roaming 目录"; whatever cannot be read counts as nothing. Writes nothing.
Result<EnvironmentStatistics> CalculateEnvironmentStatistics(
    const SketchUpLocations& locations, std::string_view version, const PartSelection& selection,
    const CarriedParts& carried = BuiltInCarriedParts());

}  // namespace tidewell
