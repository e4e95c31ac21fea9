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
  // A folder that is not emptied: the set-aside folder receives only the
  // files the restore replaces (at the same relative paths), `added` lists
  // the files it writes where there was nothing and `created` the folders it
  // makes (parents first). Nothing else in the folder is touched.
  bool merged = false;
  std::vector<std::filesystem::path> replaced = {};
  std::vector<std::filesystem::path> added = {};
  std::vector<std::filesystem::path> created = {};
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
  // deleted yet, and history entries on their way out; every finish tries
  // again.
  std::vector<std::filesystem::path> leftovers;
  // Where the set-aside folders and the old bytes go at the commit point: the
  // history entry (see restore_history.h), built beside it under a temporary
  // name and renamed to this last. Empty: they are deleted.
  std::filesystem::path history_entry;
  // The entry's description: when, from which archive, which parts.
  Json history_description;
  // History entries to drop once committed (the one an undo put back; once
  // answered, also the oldest beyond the number kept): each is renamed out
  // of the listing, then deleted as a leftover.
  std::vector<std::filesystem::path> retired_entries;
  // The restore has answered; only deleting is left.
  bool answered = false;

  // The old bytes of the files are not in the JSON form: each travels in a
  // file of its own beside the journal (see RestoreJournal), named in it.
  Json ToJson() const;
  static std::optional<JournalRecord> FromJson(const Json& json);
};

// A path as the journal writes it: UTF-8 text, or the hex of its units when
// it is not valid UTF-8, so any name the system allows comes back exactly.
Json JournalPathJson(const std::filesystem::path& path);
std::optional<std::filesystem::path> JournalPathFromJson(const Json& json);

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
  // Durable when it returns (ReplaceFile). The old bytes of each file go
  // into a file of their own beside the journal first ("<journal>.previous.N",
  // written once per record and synced), so the journal stays small whatever
  // the preference files hold, keeps bytes that are not UTF-8, and is read
  // back without the limits meant for outside text.
  Status Write(const JournalRecord& record);
  // The journal, then the old bytes beside it.
  Status Remove();

 private:
  std::filesystem::path PreviousFile(std::size_t index) const;
  // Removes every file of old bytes beside the journal from `first` on.
  void RemovePreviousFiles(std::size_t first) const;

  FileSystem& file_system_;
  std::filesystem::path file_;
  // How many files of old bytes Write has put beside the journal.
  std::size_t previous_written_ = 0;
};

}  // namespace tidewell
