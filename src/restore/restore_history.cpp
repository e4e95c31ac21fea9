/*
 * Keeps what a restore replaced so that it can be put back. MoveIntoHistory gathers old folders
 * and preference files in a hidden staging folder and renames it into place once its description
 * is written; ListHistory reads such entries back, and PlanUndo turns one into a plan of the same
 * kind a restore uses. Old content is stored under numbers, and the description's arrays tie each
 * number to its real path. The settings functions, the label and the archive digest serve the same
 * history.
 */
#include "restore/restore_history.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "archive/backup_manifest.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "environment/carried_parts.h"
#include "platform/local_time.h"
#include "platform/sha256.h"
#include "platform/temporary_file.h"

namespace tidewell {
namespace {

// The description is written after the folders and files it speaks of, and all three names are
// part of the stored layout: changing one makes existing entries unreadable.
constexpr char kDescriptionFile[] = "entry.json";
constexpr char kFoldersFolder[] = "folders";
constexpr char kFilesFolder[] = "files";
// The program's own files: read whole, as they were written.
constexpr JsonLimits kOwnJsonLimits{64, 1u << 20, 64u << 20};

bool Exists(FileSystem& file_system, const std::filesystem::path& path) {
  // Whatever is not kMissing counts as there, be it a file, a folder or a link.
  return file_system.KindOf(path, LinkHandling::kReport) != EntryKind::kMissing;
}

// For messages and display. Replacing invalid characters loses information, so paths that must be
// found again are stored through JournalPathJson instead.
std::string Text(const std::filesystem::path& path) { return ReplaceInvalidUtf8(PathToUtf8(path)); }

Json PathsJson(const std::vector<std::filesystem::path>& paths) {
  Json list = Json::array();
  for (const auto& path : paths) list.push_back(JournalPathJson(path));
  return list;
}

// Lenient: null or something other than an array gives an empty list, and an item that is no path
// is left out, which makes the list shorter than the stored one.
std::vector<std::filesystem::path> PathsFromJson(const Json* json) {
  std::vector<std::filesystem::path> paths;
  if (json == nullptr || !json->is_array()) return paths;
  for (const Json& item : *json) {
    if (auto path = JournalPathFromJson(item)) paths.push_back(std::move(*path));
  }
  return paths;
}

// Bytes below `path`, links not followed.
std::uint64_t SizeOf(FileSystem& file_system, const std::filesystem::path& path) {
  auto entries = file_system.ListFolder(path);
  // A folder that cannot be listed counts as 0 bytes, so the sum is an estimate for display and
  // never an error.
  if (!entries.ok()) return 0;
  std::uint64_t bytes = 0;
  for (const FolderEntry& entry : *entries) {
    bytes += entry.kind == EntryKind::kFolder ? SizeOf(file_system, path / entry.name) : entry.size;
  }
  return bytes;
}

struct HistoryTreeCount {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::vector<std::filesystem::path> folders;  // relative, parents first
};

// Adds to `count` rather than resetting it, since the recursion shares one object. `relative`
// starts empty and grows by one name per level.
void CountTree(FileSystem& file_system, const std::filesystem::path& root,
               const std::filesystem::path& relative, HistoryTreeCount& count) {
  auto entries = file_system.ListFolder(root / relative);
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    if (entry.kind == EntryKind::kFolder) {
      // Noted before going down, which gives the order parents first: "a", then "a/b".
      count.folders.push_back(relative / entry.name);
      CountTree(file_system, root, relative / entry.name, count);
    } else {
      ++count.files;
      count.bytes += entry.size;
    }
  }
}

// Copies the tree below `from` into `to` (created), file by file with their
// permissions; a link is copied as what it points at.
Status CopyTree(FileSystem& file_system, const std::filesystem::path& from,
                const std::filesystem::path& to, const std::stop_token& stop) {
  // Made before listing, so an empty source folder still leaves an empty folder behind.
  if (Status created = file_system.CreateDirectories(to); !created.ok()) return created;
  auto entries = file_system.ListFolder(from);
  if (!entries.ok()) return entries.error();
  for (const FolderEntry& entry : *entries) {
    // Asked before every entry at every level, so a stop waits for one file at most. What was
    // copied by then stays in `to`.
    if (stop.stop_requested()) return Error{"已停止", ErrorKind::kCancelled};
    // A link to a folder has to be walked like a folder, as CopyFile handles single files.
    const bool folder = entry.kind == EntryKind::kFolder ||
                        (entry.kind == EntryKind::kLink &&
                         file_system.KindOf(from / entry.name) == EntryKind::kFolder);
    Status copied = folder ? CopyTree(file_system, from / entry.name, to / entry.name, stop)
                           : file_system.CopyFile(from / entry.name, to / entry.name);
    if (!copied.ok()) {
      // Each level adds its own path in front, but the kind is passed on unchanged, so a
      // kCancelled from deep down is still seen as one at the top.
      return Error{"复制 " + Text(from / entry.name) + " 失败: " + copied.message(), copied.kind()};
    }
  }
  return Status::Ok();
}

std::string HexOf(const std::array<unsigned char, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest) {
    // The high half comes first: 0xAF gives 10 and 15, so "af". 32 bytes make 64 characters.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace

std::filesystem::path HistoryFolderOf(const std::filesystem::path& local_folder) {
  return local_folder / kHistoryFolderName;
}

std::filesystem::path SettingsFileOf(const std::filesystem::path& local_folder) {
  // Two levels up: for A/B/C the file lies in A, so folders sharing that ancestor share one
  // setting. The path must not end in a separator, as the first parent_path would then remove no
  // more than that.
  return local_folder.parent_path().parent_path() / kSettingsFileName;
}

// Every failure, from a missing file to a number out of range, gives the default, so reading the
// setting never stops a restore.
int HistoryEntriesToKeep(FileSystem& file_system, const std::filesystem::path& local_folder) {
  auto text = file_system.ReadWholeFile(SettingsFileOf(local_folder));
  if (!text.ok()) return kDefaultHistoryPerVersion;
  auto json = ParseJson(*text, kOwnJsonLimits);
  if (!json.ok()) return kDefaultHistoryPerVersion;
  const Json* keep = FindJsonPointer(*json, std::string("/") + kHistoryPerVersionSetting);
  if (keep == nullptr || !keep->is_number_integer()) return kDefaultHistoryPerVersion;
  // Taken as 64 bits and checked against the range before it is narrowed to int; a huge number
  // would otherwise be cut to some other value.
  const auto value = keep->get<std::int64_t>();
  if (value < 0 || value > kMaxHistoryPerVersion) return kDefaultHistoryPerVersion;
  return static_cast<int>(value);
}

Status SetHistoryEntriesToKeep(FileSystem& file_system, const std::filesystem::path& local_folder,
                               int keep) {
  // Zero is allowed. The range is the one HistoryEntriesToKeep accepts, so a number saved here is
  // not turned into the default on reading.
  if (keep < 0 || keep > kMaxHistoryPerVersion) {
    return Error{"保留的恢复历史条数必须在 0 到 " + std::to_string(kMaxHistoryPerVersion) + " 之间",
                 ErrorKind::kRefused};
  }
  const std::filesystem::path file = SettingsFileOf(local_folder);
  Json settings = Json::object();
  if (auto text = file_system.ReadWholeFile(file); text.ok()) {
    auto json = ParseJson(*text, kOwnJsonLimits);
    // A damaged file is refused rather than replaced, because writing a new object over it would
    // lose the other settings in it.
    if (!json.ok() || !json->is_object()) {
      return Error{"设置文件 " + Text(file) + " 已损坏，没有修改: " +
                   (json.ok() ? std::string("不是 JSON 对象") : json.message())};
    }
    settings = std::move(*json);
  } else if (text.kind() != ErrorKind::kNotFound) {
    return text.error().Prefixed("无法读取设置文件 " + Text(file) + ": ");
  }
  // Sets one key in the object that was read, so the other keys survive.
  settings[kHistoryPerVersionSetting] = keep;
  if (Status created = file_system.CreateDirectories(file.parent_path()); !created.ok()) {
    return created;
  }
  return file_system.ReplaceFile(file, CanonicalJsonText(settings));
}

// Names the entry after the UTC time in milliseconds and steps on by one until the name is free: 5
// March 2024, 07:08:09.004 gives "20240305-070809-004", and if that is taken, "...-005". Digits of
// fixed width make the order of the names the order of time, which ListHistory sorts by. The name
// is looked up but not reserved.
std::filesystem::path NewHistoryEntryPath(FileSystem& file_system,
                                          const std::filesystem::path& history_folder,
                                          std::chrono::system_clock::time_point now) {
  for (auto at = std::chrono::floor<std::chrono::milliseconds>(now);; at += std::chrono::milliseconds(1)) {
    const auto day = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{at - day};
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02u%02u-%02d%02d%02d-%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    const std::filesystem::path entry = history_folder / name;
    // The two hidden names count as taken as well, so a new entry never meets the leftovers of an
    // unfinished one.
    if (!Exists(file_system, entry) && !Exists(file_system, StagingFolderOf(entry)) &&
        !Exists(file_system, DeletingFolderOf(entry))) {
      return entry;
    }
  }
}

// Lies beside the entry, which keeps the final rename within one folder. The leading dot makes
// ListHistory pass over it.
std::filesystem::path StagingFolderOf(const std::filesystem::path& entry) {
  return entry.parent_path() / PathFromUtf8("." + PathToUtf8(entry.filename()) + ".partial");
}

// Hidden from ListHistory by its leading dot in the same way, and told apart from a staging folder
// by its ending.
std::filesystem::path DeletingFolderOf(const std::filesystem::path& entry) {
  return entry.parent_path() / PathFromUtf8("." + PathToUtf8(entry.filename()) + ".deleting");
}

// Can be called again after an interruption: a finished entry returns at once, and old folders
// already moved into staging are left as they are. The answer is empty or a note for the user;
// failures are not reported in any other way.
std::string MoveIntoHistory(FileSystem& file_system, const JournalRecord& record) {
  if (record.history_entry.empty() || !record.committed) return "";
  const std::filesystem::path& entry = record.history_entry;
  if (Exists(file_system, entry)) return "";
  const std::filesystem::path staging = StagingFolderOf(entry);
  // For failures that end the whole entry. The staging folder stays where it is when this returns.
  const auto abandon = [](const Status& failure) {
    return "（未能保存本次恢复的历史，被替换的旧内容已删除: " + failure.message() + "）";
  };
  if (Status created = file_system.CreateDirectories(staging / kFoldersFolder); !created.ok()) {
    return abandon(created);
  }
  if (Status created = file_system.CreateDirectories(staging / kFilesFolder); !created.ok()) {
    return abandon(created);
  }
  std::string note;
  Json description = record.history_description;
  // Points into `description`, so that key must not be erased before the loop over the folders is
  // done.
  const Json* kept_extensions = FindJsonPointer(description, "/kept_extensions");
  Json folders = Json::array();
  for (std::size_t i = 0; i < record.folders.size(); ++i) {
    const JournaledFolder& folder = record.folders[i];
    Json item{{"target", JournalPathJson(folder.target)},
              {"existed", folder.existed},
              {"merged", folder.merged},
              {"replaced", PathsJson(folder.replaced)},
              {"added", PathsJson(folder.added)},
              {"kept_extension", ""}};
    // The extensions are matched to the folders by position; a short list or an item that is no
    // string leaves the empty default.
    if (kept_extensions != nullptr && kept_extensions->is_array() && i < kept_extensions->size() &&
        (*kept_extensions)[i].is_string()) {
      item["kept_extension"] = (*kept_extensions)[i];
    }
    // The number is the folder's position in the record and in the "folders" array. PlanUndo looks
    // the content up by position too, so both orders must stay the same.
    const std::filesystem::path kept = staging / kFoldersFolder / std::to_string(i);
    const std::filesystem::path set_aside = SetAsideFolderOf(folder.target);
    bool in_history = true;
    // A `kept` that is already there was moved by an earlier, interrupted call and must not be
    // moved again.
    if (folder.existed && !Exists(file_system, kept)) {
      Status moved = Exists(file_system, set_aside) ? file_system.Rename(set_aside, kept)
                                                    : file_system.CreateDirectories(kept);
      if (!moved.ok()) {
        // One folder that cannot be moved does not spoil the entry: it is marked and noted, and
        // the others go on. kCrossDevice has its own wording, as a rename cannot cross disks.
        in_history = false;
        note += moved.kind() == ErrorKind::kCrossDevice
                    ? "（恢复历史所在的磁盘与 " + Text(folder.target) + " 不同，其旧内容没有保留在历史中，已删除）"
                    : "（" + Text(folder.target) + " 的旧内容未能移入恢复历史，已删除: " +
                          moved.message() + "）";
      } else {
        (void)file_system.SyncFolder(set_aside.parent_path());
      }
    }
    // Also false for a folder that did not exist before. PlanUndo therefore looks at "existed"
    // first and skips a folder only when it existed and its content is not here.
    item["in_history"] = folder.existed && in_history;
    folders.push_back(std::move(item));
  }
  Json files = Json::array();
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const JournaledFile& file = record.files[i];
    Json item{{"path", JournalPathJson(file.path)},
              {"existed", file.previous.has_value()},
              {"permissions", nullptr}};
    // Stored as an unsigned number, the one form ListHistory accepts; null means that no
    // permissions were recorded.
    if (file.permissions) item["permissions"] = static_cast<unsigned>(*file.permissions);
    // A file that did not exist gets an item but no stored bytes, so the numbers in the folder may
    // have gaps. Unlike a folder, a file that cannot be written gives up the whole entry.
    if (file.previous) {
      Status written = file_system.ReplaceFile(staging / kFilesFolder / std::to_string(i), *file.previous);
      if (!written.ok()) return abandon(written);
    }
    files.push_back(std::move(item));
  }
  // A write a kill interrupted leaves its temporary file: not part of the entry.
  RemoveStaleTemporaryFiles(file_system, staging / kFilesFolder, FreshTemporaryFiles::kRemove);
  RemoveStaleTemporaryFiles(file_system, staging, FreshTemporaryFiles::kRemove);
  // The extensions now stand in the folder items. The pointer taken above is dead from here on.
  description.erase("kept_extensions");
  description["folders"] = std::move(folders);
  description["files"] = std::move(files);
  description["format"] = 1;
  if (Status written = file_system.ReplaceFile(staging / kDescriptionFile, CanonicalJsonText(description));
      !written.ok()) {
    return abandon(written);
  }
  // Puts the moved folders on disk before the rename makes the entry visible.
  if (Status synced = file_system.SyncFolder(staging / kFoldersFolder); !synced.ok()) {
    return abandon(synced);
  }
  // The rename is what completes the entry: under its final name it appears with its description
  // or not at all, and the check at the top trusts that.
  if (Status moved = file_system.Rename(staging, entry); !moved.ok()) return abandon(moved);
  (void)file_system.SyncFolder(entry.parent_path());
  // May hold text even now, about single folders whose content was not kept.
  return note;
}

// Describes the restore for the history. The parts are stored by their option names, and paths go
// through Text, so they are for showing and not for opening the archive again.
Json RestoreHistoryLabel(const RestoreRequest& request) {
  Json parts = Json::array();
  for (const PartSwitch& part : kPartSwitches) {
    if (request.parts.Has(part.part)) parts.push_back(std::string(part.option_name));
  }
  return {{"kind", "restore"},
          {"archive", Text(request.archive.filename())},
          {"archive_path", Text(request.archive)},
          {"parts", parts},
          {"version", request.version}};
}

// Hashes the archive on its own thread and gives the SHA-256 as 64 hex digits, or an empty text
// after any failure. `archive` is copied but `file_system` is held by reference and must outlive
// the work. As the future comes from std::async, destroying the last copy of it waits for the
// thread.
std::shared_future<std::string> ArchiveDigestInBackground(FileSystem& file_system,
                                                          const std::filesystem::path& archive) {
  return std::async(std::launch::async, [&file_system, archive]() -> std::string {
           auto file = file_system.OpenForReading(archive);
           if (!file.ok()) return "";
           Sha256 digest;
           // 1 << 20 bytes, 1 MiB, on the heap because it would be large for a thread's stack.
           std::vector<char> buffer(1 << 20);
           for (;;) {
             auto read = (*file)->Read(buffer.data(), buffer.size());
             if (!read.ok()) return "";
             if (*read == 0) break;
             if (!digest.Add(buffer.data(), *read)) return "";
           }
           auto finished = digest.Finish();
           return finished ? HexOf(*finished) : "";
         })
      .share();
}

Result<std::vector<HistoryEntry>> ListHistory(FileSystem& file_system,
                                              const std::filesystem::path& local_folder) {
  const std::filesystem::path folder = HistoryFolderOf(local_folder);
  std::vector<HistoryEntry> entries;
  // No folder yet means no history, which is an empty list and not an error.
  if (!Exists(file_system, folder)) return entries;
  auto listed = file_system.ListFolder(folder);
  if (!listed.ok()) return listed.error().Prefixed("无法列出恢复历史 " + Text(folder) + ": ");
  for (const FolderEntry& item : *listed) {
    const std::string id = PathToUtf8(item.name);
    // Leaves out staging and deleting folders, whose names begin with a dot. The test for an empty
    // name comes first because front() needs a character.
    if (item.kind != EntryKind::kFolder || id.empty() || id.front() == '.') continue;
    // Starts with a null description, which stays if entry.json cannot be read. SizeOf walks the
    // whole entry, so listing takes longer the more the history holds.
    HistoryEntry entry{id, folder / item.name, nullptr, {}, {}, SizeOf(file_system, folder / item.name)};
    auto text = file_system.ReadWholeFile(entry.folder / kDescriptionFile);
    // A failed read and a failed parse end up in the same Result, and either way the entry is
    // still listed, so the user can see it and the space it takes.
    auto json = text.ok() ? ParseJson(*text, kOwnJsonLimits) : Result<Json>(text.error());
    if (json.ok() && json->is_object()) {
      entry.description = std::move(*json);
      if (const Json* folders = FindJsonPointer(entry.description, "/folders");
          folders != nullptr && folders->is_array()) {
        for (const Json& f : *folders) {
          if (!f.is_object() || !f.contains("target")) continue;
          auto target = JournalPathFromJson(f["target"]);
          if (!target) continue;
          // The defaults fill in for keys that are absent.
          entry.folders.push_back({std::move(*target), f.value("existed", false),
                                   f.value("in_history", false), f.value("merged", false),
                                   PathsFromJson(FindJsonPointer(f, "/replaced")),
                                   PathsFromJson(FindJsonPointer(f, "/added")),
                                   f.value("kept_extension", std::string())});
        }
      }
      if (const Json* files = FindJsonPointer(entry.description, "/files");
          files != nullptr && files->is_array()) {
        for (const Json& f : *files) {
          if (!f.is_object() || !f.contains("path")) continue;
          auto path = JournalPathFromJson(f["path"]);
          if (!path) continue;
          HistoryFileItem file{std::move(*path), f.value("existed", false), std::nullopt};
          if (const Json* mode = FindJsonPointer(f, "/permissions");
              mode != nullptr && mode->is_number_unsigned()) {
            file.permissions = static_cast<std::filesystem::perms>(mode->get<unsigned>());
          }
          entry.files.push_back(std::move(file));
        }
      }
    }
    entries.push_back(std::move(entry));
  }
  // Newest first, as the names are times: "20240305-070809-005" comes before
  // "20240305-070809-004".
  std::sort(entries.begin(), entries.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return a.id > b.id; });
  return entries;
}

// The form for display: paths go through Text, and "readable" tells whether a description was
// found, which is also what PlanUndo asks for.
Json HistoryEntryJson(const HistoryEntry& entry) {
  Json folders = Json::array();
  for (const HistoryFolderItem& folder : entry.folders) {
    folders.push_back({{"target", Text(folder.target)},
                       {"existed", folder.existed},
                       {"in_history", folder.in_history}});
  }
  Json files = Json::array();
  for (const HistoryFileItem& file : entry.files) {
    files.push_back({{"file", Text(file.path)}, {"existed", file.existed}});
  }
  Json item{{"id", entry.id},
            {"path", Text(entry.folder)},
            {"bytes", entry.bytes},
            {"readable", entry.description.is_object()},
            {"folders", folders},
            {"preference_files", files}};
  // These keys are in the result in every case, with null where the description has no text for
  // them, so a reader need not test for their presence.
  for (const char* key : {"time", "kind", "archive", "archive_sha256", "undo_of", "version"}) {
    const Json* value = FindJsonPointer(entry.description, std::string("/") + key);
    item[key] = value != nullptr && value->is_string()
                    ? Json(ReplaceInvalidUtf8(value->get<std::string>()))
                    : Json(nullptr);
  }
  const Json* parts = FindJsonPointer(entry.description, "/parts");
  item["parts"] = parts != nullptr && parts->is_array() ? *parts : Json::array();
  return item;
}

// Reads the entry and plans its return without changing anything on disk. Content that was not
// kept becomes a note and leaves the target alone, while a stored file that cannot be read fails
// the whole undo.
Result<UndoPlan> PlanUndo(FileSystem& file_system, const HistoryEntry& entry) {
  if (!entry.description.is_object()) {
    return Error{"恢复历史 " + entry.id + " 的说明文件无法读取，不能撤销到它。", ErrorKind::kDamaged};
  }
  UndoPlan undo;
  for (std::size_t i = 0; i < entry.folders.size(); ++i) {
    const HistoryFolderItem& item = entry.folders[i];
    if (item.existed && !item.in_history) {
      undo.notes.push_back(Text(item.target) + " 的旧内容没有保留在这条历史中，保持现状");
      continue;
    }
    // A folder that was not there before: emptied, its kept items stay.
    const std::filesystem::path source = entry.folder / kFoldersFolder / std::to_string(i);
    HistoryTreeCount count;
    // For a folder that was not there before, the counts stay at zero and no source is looked for.
    if (item.existed) CountTree(file_system, source, {}, count);
    const bool has_source = item.existed;
    // The function inside runs when the plan is carried out, after this one has returned. It owns
    // its copies of `source` and `has_source`, but refers to `file_system`, which must still exist
    // then. It copies out of the history, so a failed undo leaves the entry whole.
    FolderReplacementStep step{
        item.target,
        [&file_system, source, has_source](const std::filesystem::path& target,
                                           std::stop_token stop) -> Status {
          if (!has_source) return file_system.CreateDirectories(target);
          return CopyTree(file_system, source, target, stop);
        },
        item.kept_extension,
        "隔离旧 " + Text(item.target.filename()) + " 文件夹失败: ",
        count.files,
        count.bytes,
        {},
        ErrorKind::kLocked};
    // A merge touched single files, so the undo names them all: with a.rb replaced and b.rb added,
    // merged_files is both, though the stored tree has old content for the replaced one only.
    if (item.merged) {
      step.merge = true;
      step.merged_files = item.replaced;
      step.merged_files.insert(step.merged_files.end(), item.added.begin(), item.added.end());
      // The list may be moved out here because the file and byte counts were taken when the step
      // was built.
      step.merged_folders = std::move(count.folders);
    }
    undo.plan.folders.push_back(std::move(step));
  }
  for (std::size_t i = 0; i < entry.files.size(); ++i) {
    const HistoryFileItem& item = entry.files[i];
    if (!item.existed) {
      undo.notes.push_back(Text(item.path) + " 在那次恢复之前不存在，保持现状");
      continue;
    }
    // Preference files are read into the plan right away, unlike folders, so a missing one is
    // found before anything is changed.
    auto old_bytes = file_system.ReadWholeFile(entry.folder / kFilesFolder / std::to_string(i));
    if (!old_bytes.ok()) {
      return old_bytes.error().Prefixed("恢复历史 " + entry.id + " 不完整，不能撤销到它: ");
    }
    // Stays empty when the file is gone or cannot be read, which does not stop the undo.
    std::optional<std::string> current;
    if (auto now = file_system.ReadWholeFile(item.path); now.ok()) current = std::move(*now);
    const std::string name = Text(item.path.stem());
    undo.plan.files.push_back(
        {item.path, std::move(*old_bytes), std::move(current), "写入 " + name + " 失败: ", {}});
  }
  Json label{{"kind", "undo"}, {"undo_of", entry.id}, {"parts", Json::array()}};
  for (const char* key : {"archive", "archive_sha256", "parts", "version"}) {
    // The description is const here, so the key must be known to exist before [] is used. A stored
    // "parts" replaces the empty array set above.
    if (entry.description.contains(key)) label[key] = entry.description[key];
  }
  undo.plan.history_description = std::move(label);
  undo.plan.retired_entries.push_back(entry.folder);
  return undo;
}

}  // namespace tidewell
