// Copies the qualifying files of one folder tree into an archive: the user's
// Plugins, template and style folders.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_writer.h"
#include "base/progress.h"
#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

// Why a file stops the backup: its path below the source folder holds a "\"
// or is not UTF-8, so no entry name could carry it faithfully.
inline constexpr char kUnfaithfulNameText[] = "文件名含 \"\\\" 或不是 UTF-8 文本，无法存入档案: ";

// Why a folder stops the backup: it could not be listed.
inline constexpr char kUnlistedFolderText[] = "无法读取文件夹 ";

// Why a file or folder stops the backup: its name ends with a dot or a blank,
// which Windows cannot hold. Followed by its path.
inline constexpr char kTrailingDotNameText[] = "文件名以点或空格结尾，Windows 无法如实保存: ";

// Why a file stops the backup: it cannot be opened or read (locked by
// another program, say). Followed by its path, ": " and the system's text.
inline constexpr char kCannotReadFileText[] = "无法读取文件 ";

// Whether the text after the last "." of `name` equals `extension`, ignoring
// case; a name without "." or whose only "." starts it (".skp") has none.
// The test the backup applies to templates ("skp") and styles ("style").
bool HasFileExtension(std::string_view name, std::string_view extension);

// One file of a folder tree on its way into an archive.
struct CollectedFile {
  std::filesystem::path path;
  std::string entry_name;  // "<prefix>/<relative path>", "/" as the only separator
  std::uint64_t size = 0;  // only when listed with sizes
};

// Appends every regular file below `source` to `files`, named
// "<prefix>/<relative path>", in depth-first order with each folder's
// entries as the file system lists them. Left out: anything with a
// component of its full path that names a built-in SketchUp extension (so a
// source below such a folder adds nothing), links to folders (never
// followed; links to files are archived with their target's content), files
// without the given extension (compared ignoring case; "" takes every file),
// and the files in `excluded` (the archive being written must not collect
// itself). `with_sizes` asks the file system for each size (a progress
// total), which costs a look-up per file.
//
// A missing source adds nothing. A folder the user may not read (the system
// refuses access) is left out with everything beneath it, and so is one
// removed while the listing goes on. A folder that cannot be listed for any
// other reason (an I/O error, no file descriptors left) fails the listing
// with kUnlistedFolderText, its path and the system's reason: a backup never
// leaves a folder out silently for those. A file whose name cannot be
// stored fails the listing with kUnfaithfulNameText followed by its path; a
// file or folder whose name ends with a dot or a blank with
// kTrailingDotNameText and its path.
Status ListCollectedFiles(FileSystem& file_system, const std::filesystem::path& source,
                          std::string_view prefix,
                          std::string_view extension,
                          std::span<const std::filesystem::path> excluded, bool with_sizes,
                          std::vector<CollectedFile>& files);

// Adds the files to `writer` in order, each with its content; the first that
// cannot be opened or read ends it with kCannotReadFileText, its path and the
// error, one that cannot be written with the writer's error. Each file's
// bytes and the file itself are counted on `meter`, when given.
Status AddCollectedFiles(ZipWriter& writer, FileSystem& file_system,
                         std::span<const CollectedFile> files, ProgressMeter* meter = nullptr);

}  // namespace tidewell
