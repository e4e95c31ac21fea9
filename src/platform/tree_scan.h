// Measuring a folder tree fast.
//
// The statistics measure tens of thousands of plugin files on the window's
// thread; the portable std::filesystem walk resolves the full path for every
// size it asks for. This works relative to each open folder instead, on a
// few threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tidewell {

// The total size of the regular files below `root`, links not followed.
// Entries whose name passes `excluded` are left out with everything beneath
// them. Folders are scanned in parallel on a few threads, so the visiting
// order is not defined; unreadable entries count as nothing.
std::uint64_t SumFileSizes(const std::filesystem::path& root,
                           bool (*excluded)(std::string_view name));

}  // namespace tidewell
