// Writing an archive's entries out as files and folders.
//
// Every entry goes through the entry path rule, so nothing lands outside the
// destination the caller picks. Data is streamed through one fixed buffer.
// An entry that cannot be read (encrypted, unknown method, damaged) fails
// before its file is created; a failure stops the extraction at once and the
// caller rolls back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "base/progress.h"
#include "base/result.h"
#include "platform/file_system.h"
#include "restore/entry_path.h"
#include "restore/zip_reader.h"

namespace tidewell {

// Where an entry goes, or nothing to pass it over.
using EntryDestination =
    std::function<std::optional<std::filesystem::path>(const EntryPath& entry)>;

// The message prefixes of one kind of extraction, each followed by the
// entry's name, ": " and the system's or the reader's text.
struct ExtractionMessages {
  std::string_view cannot_create;  // the file cannot be created
  std::string_view cannot_copy;    // the entry's data cannot be read or written
};

// Writes every entry that `destination` places, in central-directory order:
// a directory entry becomes a folder (failure ignored), a file entry a file
// (missing parent folders created, an existing file replaced). Answers how
// many entries were placed. Each file's bytes and the file itself are
// counted on `meter`, when given. With `names_hold` (ASCII without blanks),
// entries whose stored names do not hold that text are passed over without
// reading their names: `destination` must place none of them (true of a tree
// of that name, whose name every entry below it holds). Once `stop` is
// requested the extraction fails at the next entry or block of data, leaving
// what it wrote for the caller to roll back. Where the file system cannot make
// everything durable in one sync (FileSystem::SyncsWholeFileSystem), each
// file is synced before it is closed.
Result<std::uint64_t> ExtractEntries(ZipArchive& archive, FileSystem& file_system,
                                     const EntryDestination& destination,
                                     const ExtractionMessages& messages,
                                     ProgressMeter* meter = nullptr,
                                     std::string_view names_hold = {}, std::stop_token stop = {});

// The entries whose path text starts with `prefix` + "/": with
// `keep_prefix`, at `folder` joined with the whole path, otherwise with the
// rest after the prefix.
EntryDestination BelowPrefix(std::string_view prefix, std::filesystem::path folder,
                             bool keep_prefix);

}  // namespace tidewell
