// One restore into one SketchUp version at a time, carried out through a
// durable journal.
//
// A restore is first planned without changing anything (which folders are
// replaced and how they are refilled, which preference files get which new
// bytes), then applied:
//
//   journal written and synced (nothing changed yet)
//   each folder: moved aside, refilled, kept items recorded then moved back
//   each preference file: replaced (temp beside, sync, rename)
//   file systems synced                ── commit point: journal "committed"
//   set-aside folders and old bytes moved into a history entry
//   what must still go (history off, the oldest entry) journaled, then
//   deleted, now or after the answer (DeleteAfterAnswer)
//
// Any failure before the commit point rolls everything back, with the same
// code that recovers a restore killed half-way; after it, a clean-up that
// fails is left in the journal and retried by the next restore. Opening a
// session takes the version's lock (a second restore, from any process,
// fails at once) and then finishes an interrupted restore of that version;
// the folders a restore changes are locked as well (LockFolders), beside the
// versions' local folders, so that no two restores ever work on one folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "environment/sketchup_locations.h"
#include "platform/file_system.h"
#include "restore/restore_journal.h"
#include "restore/restore_plan.h"

namespace tidewell {

inline constexpr char kRestoreLockFileName[] = "qvl_restore.lock";

class RestoreSession {
 public:
  // `local_folder` is the version's local data folder, where the journal and
  // the lock live (created when missing, removed again when left empty).
  static Result<std::unique_ptr<RestoreSession>> Open(FileSystem& file_system,
                                                      const std::filesystem::path& local_folder);
  ~RestoreSession();
  RestoreSession(const RestoreSession&) = delete;
  RestoreSession& operator=(const RestoreSession&) = delete;

  // One sentence saying what an interrupted earlier restore was finished
  // with, or empty.
  const std::string& recovered() const { return recovered_; }

  // All or nothing: on failure everything is put back and the message says
  // what failed (and, in the rare case, that the roll-back must be finished
  // by the next restore).
  Status Apply(const RestorePlan& plan);

  // Takes, for the rest of the session, the lock of each folder by its real
  // path, so restores of different versions that share a folder exclude
  // each other. kBusy, naming the folder, when another restore holds one.
  Status LockFolders(const std::vector<std::filesystem::path>& folders);

  // After a successful Apply: "" when everything old went into the history
  // or was deleted, else a note for the answer naming what did not go into
  // the history and the old folders that are left over (the journal keeps
  // them, and the next restore deletes them).
  std::string LeftoverNote() const;

  // Takes one history entry (a folder of HistoryFolderOf) out of the history:
  // out of the listing at once, then deleted like a set-aside folder, now or
  // after the answer. Fails, changing nothing, when it cannot be moved out of
  // the listing (a program holds a file in it).
  Status DropHistoryEntry(const std::filesystem::path& entry);

  // Apply leaves what must still be deleted to DeleteLeftBehind, called by
  // whoever answers once the answer is out (the journal names it, so a
  // program closed first has it deleted at the next start or restore).
  void DeleteAfterAnswer() { delete_after_answer_ = true; }

 private:
  RestoreSession(FileSystem& file_system, std::filesystem::path local_folder);
  Status Recover();
  Status Fail(const JournalRecord& record, Status failure);
  // After a committed restore is finished: removes the journal, or, with
  // folders left over, keeps only them in it.
  void KeepLeftovers();
  // After the commit point: the history entry, then what must go.
  void FinishCommitted(const JournalRecord& record, bool may_defer);

  FileSystem& file_system_;
  std::filesystem::path local_folder_;
  RestoreJournal journal_;
  std::vector<std::filesystem::path> created_folders_;
  std::unique_ptr<FileLock> lock_;
  std::vector<std::pair<std::filesystem::path, std::unique_ptr<FileLock>>> folder_locks_;
  std::vector<std::filesystem::path> leftovers_;
  std::string recovered_;
  int history_to_keep_ = 0;
  std::string history_note_;
  bool delete_after_answer_ = false;
};

// Deletes what the restores of the version left to delete after their
// answer (RestoreSession::DeleteAfterAnswer). "" when it is all gone, else
// a sentence naming what stays (the journal keeps it for the next restore
// or start).
std::string DeleteLeftBehind(FileSystem& file_system, const std::filesystem::path& local_folder);

// Stops with a message naming every one of them when set-aside folders that
// no journal explains exist for `targets`: they hold the user's old data.
Status CheckNoLeftovers(FileSystem& file_system, const std::vector<std::filesystem::path>& targets);

// For the window at start: finishes the interrupted restores of every
// version (skipping one that is restoring right now) and answers what was
// recovered, one sentence per version, or empty text.
std::string RecoverInterruptedRestores(FileSystem& file_system, const SketchUpLocations& locations);

}  // namespace tidewell
