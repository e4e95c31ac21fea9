// What a restore will change, computed before it changes anything: the
// folders it replaces and how each is refilled, and the new bytes of each
// preference file it rewrites. RestoreSession::Apply carries a plan out; the
// same plan can be shown without carrying it out: a plan made for showing
// also lists, file by file and key by key, what carrying it out changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "restore/item_choice.h"

namespace tidewell {

// One file of a replaced folder that the restore adds, replaces or removes.
// Files the folder keeps (a templates folder's other items) are not listed.
struct PlannedFileChange {
  enum class Kind { kAdded, kReplaced, kRemoved };
  Kind kind = Kind::kAdded;
  std::string path;            // below the target folder, "/" between components
  std::uint64_t old_size = 0;  // kReplaced, kRemoved
  std::uint64_t new_size = 0;  // kAdded, kReplaced
  std::uint64_t entry = 0;     // kAdded, kReplaced: the archive entry written there
};

// One preference a rewrite changes: its JSON pointer, and its value before
// and after as compact JSON text (nothing where the member is missing).
struct PlannedPreferenceChange {
  std::string key;
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
};

struct FolderReplacementStep {
  std::filesystem::path target;
  // Writes the new content into the (empty or missing) target folder. The
  // first folder of a plan fills on the thread that applies it while the
  // others fill one after another on a second thread; once `stop` is
  // requested (another fill failed) a fill ends early.
  std::function<Status(const std::filesystem::path& target, std::stop_token stop)> fill;
  // "skp" / "style": items of the old folder without it survive. Empty:
  // every file is carried. Either way SketchUp's own extensions, which no
  // backup holds, survive.
  std::string kept_extension;
  // Put before the system's text when the old folder cannot be moved aside.
  std::string set_aside_failure;
  // The files the archive puts there, and their bytes.
  std::uint64_t incoming_files = 0;
  std::uint64_t incoming_bytes = 0;
  std::vector<PlannedFileChange> changes = {};  // only in a plan made for showing
  // The kind of that failure: kLocked where the caller explains it as a
  // program holding a file in the folder.
  ErrorKind set_aside_kind = ErrorKind::kFailed;
  // A folder that is not SketchUp's own (a templates or styles location the
  // user chose) is never emptied: only the files the archive writes there
  // (relative paths) are added or replaced, each replaced one set aside for
  // the way back, and `folders` are the folders the fill may create.
  bool merge = false;
  std::vector<std::filesystem::path> merged_files = {};
  std::vector<std::filesystem::path> merged_folders = {};
  // Only these items of the tree are restored; the old folder's other items
  // survive like the kept ones.
  std::optional<ItemChoice> choice = std::nullopt;
};

struct FileRewriteStep {
  std::filesystem::path file;
  std::string content;
  std::optional<std::string> previous;  // the bytes read when planning
  std::string failure;                  // put before the system's text
  std::vector<PlannedPreferenceChange> changes;  // only in a plan made for showing
};

// An entry of a restored tree whose name is not written as it stands: why,
// and what happens to it instead (EntryNameProblem).
struct EntryNameNote {
  std::string entry;
  std::string problem;
};

struct RestorePlan {
  std::vector<FolderReplacementStep> folders;
  std::vector<FileRewriteStep> files;
  std::vector<EntryNameNote> entry_names = {};
  // What the history entry of the replaced content says of the restore that
  // replaced it (restore_history.h); the archive's SHA-256 joins it at the
  // commit point, when it is ready by then.
  Json history_description = nullptr;
  std::shared_future<std::string> archive_sha256 = {};
  // History entries that go once the plan is committed: the one an undo
  // puts back (what it held is in place again).
  std::vector<std::filesystem::path> retired_entries = {};
};

// For the answer of a restore that carried `plan` out: "" or a sentence
// naming every entry of entry_names.
std::string EntryNamesNote(const RestorePlan& plan);

}  // namespace tidewell
