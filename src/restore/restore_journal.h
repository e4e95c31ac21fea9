// The on-disk record of one restore, so that a restore stopped at any point
// (a failure, a kill, a power loss) can be finished: rolled back to the exact
// earlier state before its commit point, rolled forward after it.
//
// The record lists, before the first change, every folder the restore will
// replace (and whether it existed), every preference file it will rewrite
// with its old bytes and permissions, and the folders it will create. It is
// written again when a folder's kept items are about to move back and once at
// the commit point; everything else a finish needs is read off the disk, so
// RollBack and Complete are safe to run any number of times from any point.
//
// A replaced folder T is first moved aside to T's name followed by
// "_qvlbak_temp" beside it (SetAsideFolderOf). Items of the old folder that
// no backup carries (kept) are moved back into the refilled T; a roll-back
// moves them to the set-aside folder again before it puts that back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

inline constexpr char kJournalFileName[] = "qvl_restore_journal.json";

// `target` without trailing separators, and the folder it is moved aside to:
// in its parent, its name followed by "_qvlbak_temp".
std::filesystem::path NormalTargetFolder(const std::filesystem::path& target);
std::filesystem::path SetAsideFolderOf(const std::filesystem::path& target);

struct JournaledFolder {
  std::filesystem::path target;
  bool existed = false;
  // Relative to target: items moved back from the set-aside folder.
  std::vector<std::filesystem::path> kept;
};

struct JournaledFile {
  std::filesystem::path path;              // links already followed
  std::optional<std::string> previous;     // nothing: the file did not exist
  std::optional<std::filesystem::perms> permissions;  // of the previous file
};

struct JournalRecord {
  bool committed = false;
  std::vector<JournaledFolder> folders;
  std::vector<JournaledFile> files;
  // Folders the restore creates, parents before children.
  std::vector<std::filesystem::path> created_folders;
  // Set-aside folders of an earlier, committed restore that could not be
  // deleted yet; every finish tries again.
  std::vector<std::filesystem::path> leftovers;

  Json ToJson() const;
  static std::optional<JournalRecord> FromJson(const Json& json);
};

// Undoes whatever part of `record` has happened. Every step is tried; the
// first failure is answered, and running it again continues where it failed.
Status RollBack(FileSystem& file_system, const JournalRecord& record);

// Finishes a committed restore: deletes its set-aside folders and the
// leftovers. Answers the folders that could not be deleted; a set-aside one
// among them is first moved beside itself under a numbered name
// ("Plugins_qvlbak_temp_1"), where it blocks no later restore.
std::vector<std::filesystem::path> Complete(FileSystem& file_system, const JournalRecord& record);

// The journal file of one SketchUp version.
class RestoreJournal {
 public:
  RestoreJournal(FileSystem& file_system, std::filesystem::path file)
      : file_system_(file_system), file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  // Nothing when there is no journal; a failure when it cannot be read or is
  // not a journal (it is then left alone for the user to look at).
  Result<std::optional<JournalRecord>> Read() const;
  // Durable when it returns (ReplaceFile).
  Status Write(const JournalRecord& record);
  Status Remove();

 private:
  FileSystem& file_system_;
  std::filesystem::path file_;
};

}  // namespace tidewell
