// Copies the qualifying files of one folder tree into an archive: the user's
// Plugins, template and style folders.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "archive/zip_writer.h"
#include "base/progress.h"
#include "base/result.h"
#include "environment/environment_statistics.h"
#include "platform/file_system.h"

namespace tidewell {

// Why a file stops the backup: its path below the source folder holds a "\"
// or is not UTF-8, so no entry name could carry it faithfully.
inline constexpr char kUnfaithfulNameText[] = "文件名含 \"\\\" 或不是 UTF-8 文本，无法存入档案: ";

// Whether the text after the last "." of `name` equals `extension`, ignoring
// case; a name without "." or whose only "." starts it (".skp") has none.
// The test the backup applies to templates ("skp") and styles ("style").
bool HasFileExtension(std::string_view name, std::string_view extension);

// Adds every regular file below `source` to `writer` as "<prefix>/<relative
// path>" ("/" as the only separator), in depth-first order with each folder's entries
// as the file system lists them. Left out: anything with a component of its
// full path that names a built-in SketchUp extension (so a source below such
// a folder adds nothing), links to folders (never followed; links to files
// are archived with their target's content), files without the given
// extension (compared ignoring case; "" takes every file), and the files in
// `excluded` (the archive being written must not collect itself).
//
// A missing source adds nothing; entries that cannot be listed are skipped.
// The first file that cannot be opened, read or written, or whose name cannot
// be stored (kUnfaithfulNameText followed by its path), ends the collection
// with that error. Each file's bytes and the file itself are counted on
// `meter`, when given.
Status CollectFolder(ZipWriter& writer, FileSystem& file_system,
                     const std::filesystem::path& source, std::string_view prefix,
                     std::string_view extension, std::span<const std::filesystem::path> excluded,
                     ProgressMeter* meter = nullptr);

// How many files, of how many bytes, CollectFolder would add: the totals of
// a backup's progress. Stops quietly where CollectFolder would fail.
ItemTally MeasureCollectedFiles(const std::filesystem::path& source, std::string_view extension,
                                std::span<const std::filesystem::path> excluded);

}  // namespace tidewell
