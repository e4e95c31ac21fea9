// Writing one backup archive of a SketchUp version's environment.
//
// The archive holds, in this order: "manifest.json"; for each preference
// file with a selected block, the subset of its blocks (when the file reads:
// the private subset when plugins are selected, the shared one when
// shortcuts or the environment are); the selected trees in the order of the
// carried parts table (Plugins; the templates (.skp) and styles (.style) of
// the user's template and style folders). SketchUp's built-in extensions are
// never archived.
//
// The archive is written to a new temporary file beside the output path and
// moved over the output path only once it is complete and on disk. A backup
// that fails removes its temporary file and leaves whatever was at the output
// path as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/progress.h"
#include "base/result.h"
#include "environment/carried_parts.h"
#include "environment/environment_statistics.h"
#include "environment/sketchup_locations.h"
#include "platform/file_system.h"

namespace tidewell {

inline constexpr char kBackupSucceeded[] = "备份创建成功！";
// The archive is complete and in place (an earlier file at the output is
// gone), but the system could not confirm that it is on disk: a power cut
// could still lose it. Followed by the path, kReplacedEarlierFileText when a
// file was there before, and the system's text.
inline constexpr char kWrittenButNotConfirmedText[] = "备份已写入，但系统未能确认它已保存到磁盘: ";
inline constexpr char kReplacedEarlierFileText[] = "（原有的同名文件已被替换）";

struct BackupRequest {
  std::string su_version;
  PartSelection parts;
  std::string description;
  std::string output_path;
  std::string creator_version;
  bool use_compression = false;
  // Figures from the environment statistics, stored as given.
  std::uint64_t plugins_count = 0;
  std::uint64_t shortcuts_count = 0;
  std::uint64_t env_count = 0;
  // Told how many files of the folders are in and of how many bytes; may
  // be null.
  ProgressListener* progress = nullptr;
  // The folders' bytes as the statistics measured them just before: the
  // progress total then costs nothing. Without it a watched backup asks for
  // the size of every file it lists, a look-up per file.
  std::optional<std::uint64_t> folder_bytes;
};

// Fails with "无法找到系统 Roaming 目录" / "无法找到系统 Local 目录" when a data
// folder cannot be located; before anything is written, when the version's
// roaming data folder is not there, or when none of the selected parts has
// a source (a part is carried when one of its folders exists or, for the
// shortcuts, when their preference file reads; the manifest claims only the
// carried parts); with the system's error text when the archive
// file cannot be created; with the text of the first file that cannot be
// read or written; with "写入压缩包失败: " followed by the writer's text
// when the archive cannot be completed (the earlier file stays); and with
// kWrittenButNotConfirmedText and the rest named there when the complete
// archive is in place but the folder's sync failed. Problems with the preference files
// are not failures. `now` dates the entries (as UTC) and the manifest (as
// local time). The parts of `carried` that the request selects are written.
Status CreateBackup(const BackupRequest& request, const SketchUpLocations& locations,
                    FileSystem& file_system, std::chrono::system_clock::time_point now,
                    const CarriedParts& carried = BuiltInCarriedParts());

}  // namespace tidewell
