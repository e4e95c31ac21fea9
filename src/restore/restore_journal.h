// What one restore has changed so far, so that it is all-or-nothing.
//
// A folder that the restore replaces is first moved aside under its name
// followed by "_qvlbak_temp" and refilled; a preference file is rewritten
// after its old bytes were recorded. Only when every step has succeeded does
// Commit() delete the set-aside folders. RollBack() (also run by the
// destructor of a journal that was never committed) undoes the changes in
// reverse order: refilled folders are deleted and their set-aside folders
// moved back, rewritten files get their old bytes again, created files are
// removed. Undo steps that fail are passed over; the restore's own message
// is what the user sees.
//
// A set-aside folder that already exists belongs to an earlier restore that
// was killed and holds the user's old data: it is never overwritten or
// deleted, and the restore stops before changing anything (CheckNoLeftover).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

// `target` without trailing separators, and the folder it is moved aside to:
// in its parent, its name followed by "_qvlbak_temp".
std::filesystem::path NormalTargetFolder(const std::filesystem::path& target);
std::filesystem::path SetAsideFolderOf(const std::filesystem::path& target);

// Fails with a message naming the folder when the set-aside folder of
// `target` already exists (a link counts, even a dangling one).
Status CheckNoLeftover(const std::filesystem::path& target);

class RestoreJournal {
 public:
  explicit RestoreJournal(FileSystem& file_system) : file_system_(file_system) {}
  ~RestoreJournal();
  RestoreJournal(const RestoreJournal&) = delete;
  RestoreJournal& operator=(const RestoreJournal&) = delete;

  // Moves `target` to its set-aside folder when it exists, and records the
  // folder either way: a roll-back deletes whatever the restore put at
  // `target` and moves the old folder back. Fails with the system's text
  // only; the caller words the message.
  Status SetAside(const std::filesystem::path& target);

  // Whether `target` (compared without trailing separators) was already set
  // aside by this restore and so holds only what the restore put there.
  bool WasSetAside(const std::filesystem::path& target) const;

  // Replaces `file`'s whole content. `previous` is what the file held before
  // the restore, or nothing when it did not exist; a roll-back puts that back.
  Status WriteFile(const std::filesystem::path& file, std::string_view content,
                   std::optional<std::string> previous);

  void RollBack();
  // The restore succeeded: set-aside folders are deleted (failures ignored).
  void Commit();

 private:
  struct Change {
    enum class Kind { kFolder, kFile } kind;
    std::filesystem::path path;                   // the target folder or the file
    bool existed = false;                         // kFolder: it was moved aside
    std::optional<std::string> previous_content;  // kFile
  };

  FileSystem& file_system_;
  std::vector<Change> changes_;
  bool finished_ = false;
};

}  // namespace tidewell
