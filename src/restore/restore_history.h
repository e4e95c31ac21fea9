// The restore history: what a restore replaced, kept so it can be put back.
//
// At the commit point of a restore the set-aside folders and the old bytes of
// the preference files become one entry of the version's history, in the
// version's local folder next to the journal:
//
//   qvl_history/20261216-163501-123/entry.json   the description
//                                  /folders/<i>  set-aside folder i, moved
//                                  /files/<i>    old bytes of file i
//
// The entry is built under a temporary name beside it (".<name>.partial")
// and renamed last, so a listing sees whole entries only; the journal names
// the entry until it is in place, and MoveIntoHistory, run again after a
// kill, continues where it stopped. A set-aside folder moves in by rename;
// where the history lies on another file system than the folder the folder
// is deleted as before, and the answer says so.
//
// The number of entries kept per version is a setting (qvl_settings.json
// beside the versions' local folders, "restore_history_per_version",
// default 3; 0 keeps none). Older entries go first, renamed out of the
// listing (".<name>.deleting") and deleted through the journal like any
// set-aside folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/file_system.h"
#include "restore/restore_journal.h"
#include "restore/restore_plan.h"
#include "restore/restore_request.h"

namespace tidewell {

inline constexpr char kHistoryFolderName[] = "qvl_history";
inline constexpr char kSettingsFileName[] = "qvl_settings.json";
inline constexpr char kHistoryPerVersionSetting[] = "restore_history_per_version";
inline constexpr int kDefaultHistoryPerVersion = 3;
inline constexpr int kMaxHistoryPerVersion = 100;

// `local_folder` is a version's local data folder (where its journal lies).
std::filesystem::path HistoryFolderOf(const std::filesystem::path& local_folder);
// Beside every version's local folder: one file for the program's settings.
std::filesystem::path SettingsFileOf(const std::filesystem::path& local_folder);

// The setting; the default when the file or the member is missing, and when
// it is not a whole number from 0 to kMaxHistoryPerVersion.
int HistoryEntriesToKeep(FileSystem& file_system, const std::filesystem::path& local_folder);
// Writes the setting, keeping the file's other members.
Status SetHistoryEntriesToKeep(FileSystem& file_system, const std::filesystem::path& local_folder,
                               int keep);

// A name in `history_folder` not taken yet, made of `now` (UTC, to the
// millisecond), so that names sort by age.
std::filesystem::path NewHistoryEntryPath(FileSystem& file_system,
                                          const std::filesystem::path& history_folder,
                                          std::chrono::system_clock::time_point now);
// Where `entry` is built, and where it waits to be deleted.
std::filesystem::path StagingFolderOf(const std::filesystem::path& entry);
std::filesystem::path DeletingFolderOf(const std::filesystem::path& entry);

// Moves what `record` (committed) set aside into its history entry, when it
// names one and the entry is not in place yet. "" or a sentence for the
// answer: a folder on another file system, or an entry that could not be
// made (what did not go in is deleted as before). Safe to run again from any
// point.
std::string MoveIntoHistory(FileSystem& file_system, const JournalRecord& record);

// The description of a restore's entry: which archive (its name, and its
// SHA-256 once `digest` is ready), which parts, which version.
Json RestoreHistoryLabel(const RestoreRequest& request);
// The archive's SHA-256 as hex, read on a thread of its own; "" when it
// cannot be read.
std::shared_future<std::string> ArchiveDigestInBackground(FileSystem& file_system,
                                                          const std::filesystem::path& archive);

struct HistoryFolderItem {
  std::filesystem::path target;
  bool existed = false;     // the folder was there before that restore
  bool in_history = false;  // false: it was deleted (another file system)
  bool merged = false;      // a folder of the user's: only the files below
  std::vector<std::filesystem::path> replaced;
  std::vector<std::filesystem::path> added;
  std::string kept_extension;
};

struct HistoryFileItem {
  std::filesystem::path path;
  bool existed = false;
  std::optional<std::filesystem::perms> permissions;
};

struct HistoryEntry {
  std::string id;  // the folder's name
  std::filesystem::path folder;
  Json description;  // as written: time, archive, archive_sha256, parts, version, kind
  std::vector<HistoryFolderItem> folders;
  std::vector<HistoryFileItem> files;
  std::uint64_t bytes = 0;  // what the entry holds on the disk
};

// The version's entries, newest first; none when there is no history. An
// entry whose description cannot be read is listed with its size and no
// folders or files (it can be deleted, not put back).
Result<std::vector<HistoryEntry>> ListHistory(FileSystem& file_system,
                                              const std::filesystem::path& local_folder);

// The entry as the command line's and the window's listings give it: id,
// path, bytes, whether its description could be read, time, kind, archive,
// archive_sha256, undo_of, version (null when missing), parts, and the
// folders and preference files it holds.
Json HistoryEntryJson(const HistoryEntry& entry);

// What undoing `entry` changes: each folder it holds refilled from it (the
// kept items of what is there now stay, as in any restore), each preference
// file it holds rewritten with its old bytes. `notes` names what it cannot
// put back. The plan's folders are locked and checked for leftovers by the
// caller (the restore session).
struct UndoPlan {
  RestorePlan plan;
  std::vector<std::string> notes;
};
Result<UndoPlan> PlanUndo(FileSystem& file_system, const HistoryEntry& entry);

}  // namespace tidewell
