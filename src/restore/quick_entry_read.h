// Reading one small root entry of a plainly well-formed archive in time that
// hardly grows with the number of entries.
//
// Opening an archive with libzip builds an object, a converted name and a
// hash slot for every entry, which for tens of thousands of plugin files
// costs far more than the one manifest the restore screen wants. This reads
// the end records, the central directory a window at a time (each record
// checked in passing, nothing kept), and the one entry.
//
// It answers only when everything is plain: one end record, a directory
// that fills exactly the space before it, well-formed records, an entry
// stored or deflated, unencrypted, with a matching local header, size and
// CRC-32, holding UTF-8 text. Anything else, including the entry not being
// there, answers nothing, so the caller takes the thorough road through
// ZipArchive, which words every failure. The checks are stricter than
// libzip's own, so an archive read here would have been read the same there.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tidewell {

struct QuickEntryText {
  std::string name;  // which of the wanted names was found
  std::string text;
};

// The first of `names` (in order of preference) that the archive holds as a
// root entry, with its text; for the first entry of that name, as libzip
// would find it. Nothing when the quick road does not apply.
std::optional<QuickEntryText> QuickReadRootEntry(FileSystem& file_system,
                                                 const std::filesystem::path& archive_path,
                                                 std::span<const std::string_view> names);

}  // namespace tidewell
