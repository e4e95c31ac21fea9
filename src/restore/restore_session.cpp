#include "restore/restore_session.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "archive/backup_manifest.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "platform/local_time.h"
#include "platform/temporary_file.h"
#include "restore/background_write_back.h"
#include "restore/folder_replacement.h"
#include "restore/restore_history.h"

namespace tidewell {
namespace {

constexpr char kRolledBack[] = "上次被中断的恢复已撤销，环境已回到那次恢复之前的状态。";
constexpr char kRolledForward[] = "上次被中断的恢复已完成，其留下的旧文件夹已清理。";
constexpr char kRolledForwardWithLeftovers[] =
    "上次被中断的恢复已完成，但其留下的旧文件夹仍未能删除（其中可能有文件被其他程序打开或不允许删除），"
    "下次恢复时会再清理: ";
// A finished restore's journal that only keeps its old folders: nothing
// was interrupted.
constexpr char kLeftoversDeleted[] = "上次恢复留下的旧文件夹已清理。";
constexpr char kLeftoversRemain[] =
    "上次恢复留下的旧文件夹仍未能删除（其中可能有文件被其他程序打开或不允许删除），"
    "下次恢复时会再清理: ";
constexpr char kAnotherRestoreRuns[] =
    "另一个恢复正在写入这个 SketchUp 版本，请等它结束后再试。本次恢复没有做任何更改。";
constexpr char kRollBackPending[] = "（部分更改未能撤销，下次恢复开始时会自动继续撤销）";

bool Exists(FileSystem& file_system, const std::filesystem::path& path) {
  return file_system.KindOf(path, LinkHandling::kReport) != EntryKind::kMissing;
}

std::string Text(const std::filesystem::path& path) { return ReplaceInvalidUtf8(PathToUtf8(path)); }

std::string PathList(const std::vector<std::filesystem::path>& paths) {
  std::string list;
  for (const auto& path : paths) list += (list.empty() ? "" : "、") + Text(path);
  return list;
}

// The folders that creating `folder` would create, parents first.
std::vector<std::filesystem::path> MissingFolders(FileSystem& file_system,
                                                 const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path current = folder;
       !current.empty() && !Exists(file_system, current) && current != current.parent_path();
       current = current.parent_path()) {
    missing.insert(missing.begin(), current);
  }
  return missing;
}

void RemoveEmptyFolders(FileSystem& file_system, const std::vector<std::filesystem::path>& folders) {
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    auto entries = file_system.ListFolder(*folder);
    if (entries.ok() && entries->empty()) (void)file_system.RemoveAll(*folder);
  }
}

// Fills the plan's first folder on this thread while the others fill one
// after another on a second: a folder of many small files waits on the file
// system creating them, one of large templates on copying bytes, and neither
// needs the other. Two threads, since two cores are what a restore can count
// on. The first failure stops the other fills and is the one reported. An
// exception (memory running out) is a failure like any other: thrown on the
// second thread it would end the program before anything was rolled back.
Status FillFolders(const RestorePlan& plan, const JournalRecord& record) {
  std::stop_source stop;
  std::mutex mutex;
  Status first_failure = Status::Ok();
  const auto fill = [&](std::size_t i) {
    Status filled = Status::Ok();
    try {
      filled = plan.folders[i].fill(record.folders[i].target, stop.get_token());
    } catch (const std::exception& error) {
      filled = Error{std::string("内部错误: ") + error.what()};
    }
    if (filled.ok()) return;
    std::lock_guard lock(mutex);
    if (first_failure.ok()) first_failure = std::move(filled);
    stop.request_stop();
  };
  {
    std::jthread others([&] {
      for (std::size_t i = 1; i < plan.folders.size() && !stop.stop_requested(); ++i) fill(i);
    });
    if (!plan.folders.empty()) fill(0);
  }
  return first_failure;
}

}  // namespace

Status CheckNoLeftovers(FileSystem& file_system, const std::vector<std::filesystem::path>& targets) {
  std::vector<std::string> found;
  for (const auto& target : targets) {
    const std::string set_aside = Text(SetAsideFolderOf(target));
    if (Exists(file_system, SetAsideFolderOf(target)) &&
        std::find(found.begin(), found.end(), set_aside) == found.end()) {
      found.push_back(set_aside);
    }
  }
  if (found.empty()) return Status::Ok();
  std::string names = found.front();
  for (std::size_t i = 1; i < found.size(); ++i) names += "、" + found[i];
  return Error{"发现上次未完成的恢复留下的文件夹 " + names +
               "，其中可能保存着您原来的数据。为避免覆盖，本次恢复没有做任何更改。"
               "请检查该文件夹，将其移走或删除后再试。"};
}

RestoreSession::RestoreSession(FileSystem& file_system, std::filesystem::path local_folder)
    : file_system_(file_system),
      local_folder_(std::move(local_folder)),
      journal_(file_system, local_folder_ / kJournalFileName) {}

Result<std::unique_ptr<RestoreSession>> RestoreSession::Open(
    FileSystem& file_system, const std::filesystem::path& local_folder) {
  std::unique_ptr<RestoreSession> session(new RestoreSession(file_system, local_folder));
  session->created_folders_ = MissingFolders(file_system, local_folder);
  if (!session->created_folders_.empty()) {
    if (Status created = file_system.CreateDirectories(local_folder); !created.ok()) {
      return Error{"无法创建恢复记录所在的文件夹: " + created.message()};
    }
  }
  auto lock = file_system.Lock(local_folder / kRestoreLockFileName);
  if (!lock.ok()) return Error{"无法锁定目标版本: " + lock.message()};
  if (*lock == nullptr) {
    return Error{kAnotherRestoreRuns, ErrorKind::kBusy};
  }
  session->lock_ = std::move(*lock);
  session->history_to_keep_ = HistoryEntriesToKeep(file_system, local_folder);
  if (Status recovered = session->Recover(); !recovered.ok()) return recovered.error();
  return session;
}

namespace {

// The lock file of a folder, in the folder that holds every version's local
// folder: named by a hash of the folder's real path (letter case folded, as
// Windows finds files), the same for every version and every process.
std::filesystem::path FolderLockFile(const std::filesystem::path& local_folder,
                                     const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::weakly_canonical(NormalTargetFolder(folder), error);
  if (error) real = NormalTargetFolder(folder);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : ToAsciiLower(GenericPathToUtf8(real))) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = "qvl_folder_";
  for (int shift = 60; shift >= 0; shift -= 4) name += kDigits[(hash >> shift) & 15];
  return local_folder.parent_path().parent_path() / (name + ".lock");
}

}  // namespace

Status RestoreSession::LockFolders(const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    const std::filesystem::path file = FolderLockFile(local_folder_, folder);
    if (std::any_of(folder_locks_.begin(), folder_locks_.end(),
                    [&](const auto& held) { return held.first == file; })) {
      continue;
    }
    auto lock = file_system_.Lock(file);
    if (!lock.ok()) return Error{"无法锁定文件夹 " + Text(folder) + ": " + lock.message()};
    if (*lock == nullptr) {
      return Error{"另一个恢复正在写入文件夹 " + Text(NormalTargetFolder(folder)) +
                       "，请等它结束后再试。本次恢复没有做任何更改。",
                   ErrorKind::kBusy};
    }
    folder_locks_.emplace_back(file, std::move(*lock));
  }
  return Status::Ok();
}

RestoreSession::~RestoreSession() {
  for (auto& [file, lock] : folder_locks_) {
    (void)file_system_.RemoveFile(file);
    lock.reset();
  }
  if (lock_) {
    // Removed while still held: whoever opened it meanwhile notices and
    // takes a fresh one.
    (void)file_system_.RemoveFile(local_folder_ / kRestoreLockFileName);
    lock_.reset();
  }
  RemoveEmptyFolders(file_system_, created_folders_);
}

Status RestoreSession::Recover() {
  // Replacements that a kill interrupted leave their temporary files, which
  // go now, however recent: the restore they belong to is over. One that a
  // running process holds (a backup written here) stays.
  RemoveStaleTemporaryFiles(file_system_, local_folder_, FreshTemporaryFiles::kRemove);
  auto record = journal_.Read();
  if (!record.ok()) return Error{"无法读取上次恢复的记录: " + record.message()};
  if (!*record) return Status::Ok();
  // Another version's restore may be working on a folder this record
  // names: finishing it now would undo that restore's work.
  std::vector<std::filesystem::path> touched = (*record)->leftovers;
  for (const JournaledFolder& folder : (*record)->folders) touched.push_back(folder.target);
  if (Status locked = LockFolders(touched); !locked.ok()) return locked.error();
  for (const JournaledFile& file : (*record)->files) {
    RemoveStaleTemporaryFiles(file_system_, file.path.parent_path(), FreshTemporaryFiles::kRemove);
  }
  if (!(*record)->committed) {
    if (Status rolled = RollBack(file_system_, **record); !rolled.ok()) {
      return Error{"上次被中断的恢复未能撤销，本次恢复没有做任何更改: " + rolled.message()};
    }
    (void)journal_.Remove();
    recovered_ = kRolledBack;
    return Status::Ok();
  }
  const bool only_leftovers =
      (*record)->answered || ((*record)->folders.empty() && (*record)->files.empty());
  FinishCommitted(**record, false);
  if (leftovers_.empty()) {
    recovered_ = only_leftovers ? kLeftoversDeleted : kRolledForward;
  } else {
    recovered_ = (only_leftovers ? kLeftoversRemain : kRolledForwardWithLeftovers) +
                 PathList(leftovers_) + "。";
  }
  return Status::Ok();
}

Status RestoreSession::Fail(const JournalRecord& record, Status failure) {
  if (RollBack(file_system_, record).ok()) {
    (void)journal_.Remove();
    return failure;
  }
  return Error{failure.message() + kRollBackPending, failure.kind()};
}

Status RestoreSession::Apply(const RestorePlan& plan) {
  if (plan.folders.empty() && plan.files.empty()) return Status::Ok();
  JournalRecord record;
  record.leftovers = leftovers_;
  for (const FolderReplacementStep& step : plan.folders) {
    const std::filesystem::path target = NormalTargetFolder(step.target);
    JournaledFolder folder{target, Exists(file_system_, target), {}};
    if (step.merge) {
      // What is there now decides what the way back does with each path.
      folder.merged = true;
      for (const auto& item : step.merged_files) {
        (Exists(file_system_, target / item) ? folder.replaced : folder.added).push_back(item);
      }
      for (const auto& item : step.merged_folders) {
        if (!Exists(file_system_, target / item)) folder.created.push_back(item);
      }
    }
    record.folders.push_back(std::move(folder));
    for (auto& folder : MissingFolders(file_system_, target.parent_path())) {
      if (std::find(record.created_folders.begin(), record.created_folders.end(), folder) ==
          record.created_folders.end()) {
        record.created_folders.push_back(std::move(folder));
      }
    }
  }
  for (const FileRewriteStep& step : plan.files) {
    JournaledFile file{FollowLinks(step.file), step.previous, std::nullopt};
    std::error_code error;
    const auto status = std::filesystem::status(file.path, error);
    if (!error && step.previous) file.permissions = status.permissions();
    record.files.push_back(std::move(file));
  }
  if (Status written = journal_.Write(record); !written.ok()) {
    // It may have reached its place before the failure; nothing else has.
    (void)journal_.Remove();
    return Error{"写入恢复记录失败，本次恢复没有做任何更改: " + written.message()};
  }

  std::vector<std::filesystem::path> refilled;
  for (const JournaledFolder& folder : record.folders) refilled.push_back(folder.target);
  std::optional<BackgroundWriteBack> write_back;
  if (!refilled.empty()) write_back.emplace(file_system_, std::move(refilled));

  for (std::size_t i = 0; i < plan.folders.size(); ++i) {
    JournaledFolder& folder = record.folders[i];
    if (!folder.existed) continue;
    const FolderReplacementStep& step = plan.folders[i];
    const std::filesystem::path set_aside = SetAsideFolderOf(folder.target);
    if (folder.merged) {
      // Only the files about to be replaced leave the folder.
      for (const auto& item : folder.replaced) {
        Status moved = file_system_.CreateDirectories((set_aside / item).parent_path());
        if (moved.ok()) moved = file_system_.Rename(folder.target / item, set_aside / item);
        if (!moved.ok()) {
          return Fail(record, Error{"隔离将被替换的文件 " + Text(folder.target / item) +
                                        " 失败: " + moved.message(),
                                    step.set_aside_kind});
        }
      }
      continue;
    }
    if (Status moved = file_system_.Rename(folder.target, set_aside); !moved.ok()) {
      return Fail(record, Error{step.set_aside_failure + moved.message(), step.set_aside_kind});
    }
  }
  if (Status filled = FillFolders(plan, record); !filled.ok()) return Fail(record, filled);
  for (std::size_t i = 0; i < plan.folders.size(); ++i) {
    const FolderReplacementStep& step = plan.folders[i];
    JournaledFolder& folder = record.folders[i];
    if (!folder.existed || folder.merged) continue;
    const std::filesystem::path set_aside = SetAsideFolderOf(folder.target);
    auto kept = FindKeptItems(file_system_, set_aside, folder.target, step.kept_extension,
                              step.choice ? &*step.choice : nullptr);
    if (!kept.ok()) {
      return Fail(record, Error{"保留 " + Text(folder.target.filename()) +
                                " 中原有的其他文件失败: " + kept.message()});
    }
    folder.kept = std::move(*kept);
    if (folder.kept.empty()) continue;
    // Recorded before they move, so a roll-back knows to move them back.
    if (Status written = journal_.Write(record); !written.ok()) {
      return Fail(record, Error{"写入恢复记录失败: " + written.message()});
    }
    if (Status moved = MoveKeptItems(file_system_, set_aside, folder.target, folder.kept);
        !moved.ok()) {
      return Fail(record, Error{"保留 " + Text(folder.target.filename()) +
                                " 中原有的其他文件失败: " + moved.message()});
    }
  }

  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (Status replaced = file_system_.ReplaceFile(record.files[i].path, plan.files[i].content);
        !replaced.ok()) {
      return Fail(record, Error{plan.files[i].failure + replaced.message()});
    }
  }
  write_back.reset();
  // The refilled folders must be on the disk before their old content goes.
  for (const JournaledFolder& folder : record.folders) {
    if (Status synced = file_system_.SyncFileSystemOf(folder.target); !synced.ok()) {
      return Fail(record, Error{"写入磁盘失败: " + synced.message()});
    }
  }

  record.committed = true;
  if (history_to_keep_ > 0) {
    record.history_entry = NewHistoryEntryPath(file_system_, HistoryFolderOf(local_folder_),
                                               std::chrono::system_clock::now());
    Json description = plan.history_description.is_object() ? plan.history_description
                                                            : Json::object();
    const auto now = std::chrono::system_clock::now();
    description["time"] = FormatRfc3339(now, LocalUtcOffset(now));
    if (plan.archive_sha256.valid()) description["archive_sha256"] = plan.archive_sha256.get();
    Json kept_extensions = Json::array();
    for (const FolderReplacementStep& step : plan.folders) kept_extensions.push_back(step.kept_extension);
    description["kept_extensions"] = std::move(kept_extensions);
    record.history_description = std::move(description);
  }
  record.retired_entries = plan.retired_entries;
  if (Status written = journal_.Write(record); !written.ok()) {
    return Fail(record, Error{"写入恢复记录失败: " + written.message()});
  }
  FinishCommitted(record, true);
  return Status::Ok();
}

void RestoreSession::FinishCommitted(const JournalRecord& record, bool may_defer) {
  JournalRecord rest;
  if (record.answered) {
    rest = record;
  } else {
    history_note_ = MoveIntoHistory(file_system_, record);
    rest.committed = true;
    rest.answered = true;
    rest.leftovers = record.leftovers;
    // Only the set-aside folders matter now: those still there are deleted.
    for (const JournaledFolder& folder : record.folders) {
      rest.folders.push_back({folder.target, folder.existed, {}});
    }
    if (!record.history_entry.empty() && !Exists(file_system_, record.history_entry) &&
        Exists(file_system_, StagingFolderOf(record.history_entry))) {
      rest.leftovers.push_back(StagingFolderOf(record.history_entry));
    }
    // The entry an undo put back, and the oldest beyond the number kept.
    std::vector<std::filesystem::path> dropped;
    for (const auto& entry : record.retired_entries) {
      if (Exists(file_system_, entry)) dropped.push_back(entry);
    }
    if (auto entries = ListHistory(file_system_, local_folder_); entries.ok()) {
      int kept = 0;
      for (const HistoryEntry& entry : *entries) {
        if (std::find(dropped.begin(), dropped.end(), entry.folder) != dropped.end()) continue;
        if (++kept > history_to_keep_) dropped.push_back(entry.folder);
      }
    }
    for (const auto& entry : dropped) rest.leftovers.push_back(DeletingFolderOf(entry));
    rest.retired_entries = std::move(dropped);
    // Journaled before they leave the listing, so none is forgotten.
    if (!journal_.Write(rest).ok()) {
      rest = record;
      rest.history_entry.clear();
      rest.retired_entries.clear();
    }
  }
  // Out of the listing first, then deleted: never half an entry to see.
  if (rest.answered) {
    for (const auto& entry : rest.retired_entries) {
      if (Exists(file_system_, entry)) (void)file_system_.Rename(entry, DeletingFolderOf(entry));
    }
  }
  if (may_defer && delete_after_answer_) {
    leftovers_.clear();
    return;
  }
  leftovers_ = Complete(file_system_, rest);
  KeepLeftovers();
}

Status RestoreSession::DropHistoryEntry(const std::filesystem::path& entry) {
  JournalRecord record;
  record.committed = true;
  record.answered = true;
  record.leftovers = leftovers_;
  record.leftovers.push_back(DeletingFolderOf(entry));
  record.retired_entries = {entry};
  // Journaled before it leaves the listing, so a kill cannot forget it.
  if (Status written = journal_.Write(record); !written.ok()) return written;
  if (Status moved = file_system_.Rename(entry, DeletingFolderOf(entry)); !moved.ok()) {
    KeepLeftovers();  // the journal as it was: the entry stays
    return Error{"无法删除这条恢复历史，其中可能有文件被其他程序打开: " + moved.message(),
                 moved.kind()};
  }
  FinishCommitted(record, true);
  return Status::Ok();
}

void RestoreSession::KeepLeftovers() {
  if (leftovers_.empty()) {
    (void)journal_.Remove();
    return;
  }
  // Only where they are now is left to do, for the next restore or start.
  JournalRecord rest;
  rest.committed = true;
  rest.leftovers = leftovers_;
  (void)journal_.Write(rest);
}

std::string RestoreSession::LeftoverNote() const {
  if (leftovers_.empty()) return history_note_;
  return history_note_ + "（旧文件夹未能删除，其中可能有文件被其他程序打开或不允许删除，下次恢复时会再清理: " +
         PathList(leftovers_) + "）";
}

std::string DeleteLeftBehind(FileSystem& file_system, const std::filesystem::path& local_folder) {
  if (!Exists(file_system, local_folder / kJournalFileName)) return "";
  auto session = RestoreSession::Open(file_system, local_folder);
  // Busy: another restore has started and finishes the journal itself.
  if (!session.ok()) return session.kind() == ErrorKind::kBusy ? "" : session.message();
  const std::string& recovered = (*session)->recovered();
  return recovered == kLeftoversDeleted ? "" : recovered;
}

std::string RecoverInterruptedRestores(FileSystem& file_system,
                                       const SketchUpLocations& locations) {
  std::string sentences;
  const auto& base = locations.local_base();
  if (!base) return sentences;
  auto entries = file_system.ListFolder(*base / "SketchUp");
  if (!entries.ok()) return sentences;
  for (const FolderEntry& entry : *entries) {
    const std::filesystem::path local_folder = *base / "SketchUp" / entry.name / "SketchUp";
    if (!Exists(file_system, local_folder / kJournalFileName)) continue;
    const std::string version = Text(entry.name);
    auto session = RestoreSession::Open(file_system, local_folder);
    // The restore holding the lock finishes its own journal.
    if (!session.ok() && session.kind() == ErrorKind::kBusy) continue;
    const std::string sentence = session.ok() ? (*session)->recovered() : session.message();
    if (sentence.empty()) continue;
    if (!sentences.empty()) sentences += " ";
    sentences += version + ": " + sentence;
  }
  return sentences;
}

}  // namespace tidewell
