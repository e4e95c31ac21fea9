/*
 * Keeps the record of a running restore on disk and carries out either of its two endings.
 * RestoreJournal::Write stores a JournalRecord as JSON and the old bytes of changed files in
 * numbered files beside it; Read joins the two again. RollBack puts files and folders back from
 * that record, while Complete deletes what was set aside. Neither looks at `committed`, so the
 * caller must choose by it. RollBack decides by what it finds on disk, not by noted progress, so
 * it can run again after being cut short.
 */
#include "restore/restore_journal.h"

#include <charconv>
#include <type_traits>

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace tidewell {
namespace {

bool Exists(FileSystem& file_system, const std::filesystem::path& path) {
  return file_system.KindOf(path, LinkHandling::kReport) != EntryKind::kMissing;
}

// A folder, no link, that holds nothing.
bool IsEmptyFolder(FileSystem& file_system, const std::filesystem::path& path) {
  if (file_system.KindOf(path, LinkHandling::kReport) != EntryKind::kFolder) return false;
  auto entries = file_system.ListFolder(path);
  // A folder that cannot be listed counts as not empty, so callers leave it in place.
  return entries.ok() && entries->empty();
}

// Paths travel as text when they are UTF-8 and as the hex of their own units
// otherwise (bytes on Linux, UTF-16 code units on Windows, most significant
// digit first), so a name the system allows always comes back exactly.
using PathUnit = std::filesystem::path::value_type;
// Two digits where a path unit is a byte, four where it is a 16-bit code unit.
constexpr std::size_t kDigitsPerUnit = sizeof(PathUnit) * 2;

Json PathJson(const std::filesystem::path& path) {
  const std::string text = PathToUtf8(path);
  // Text is used only if turning it back gives exactly the same native units; any path that would
  // change on the way is written as hex instead.
  if (IsValidUtf8(text) && PathFromUtf8(text).native() == path.native()) return text;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const PathUnit unit : path.native()) {
    // Made unsigned so that the shifts work on the plain bits. The byte 0xE9 gives digit 1 first
    // (14, "e") and then digit 0 (9, "9"), so "e9".
    const auto value = static_cast<std::make_unsigned_t<PathUnit>>(unit);
    for (std::size_t digit = kDigitsPerUnit; digit-- > 0;) hex += kDigits[(value >> (digit * 4)) & 15];
  }
  return Json{{"hex", hex}};
}

// Reads both forms PathJson writes. Anything else, such as a number or an incomplete hex string,
// gives nullopt, which makes JournalRecord::FromJson reject the whole record.
std::optional<std::filesystem::path> PathFromJson(const Json& json) {
  if (json.is_string()) return PathFromUtf8(json.get_ref<const std::string&>());
  const Json* hex = FindJsonPointer(json, "/hex");
  if (hex == nullptr || !hex->is_string()) return std::nullopt;
  const std::string& digits = hex->get_ref<const std::string&>();
  if (digits.size() % kDigitsPerUnit != 0) return std::nullopt;
  std::filesystem::path::string_type units;
  for (std::size_t i = 0; i < digits.size(); i += kDigitsPerUnit) {
    std::make_unsigned_t<PathUnit> value = 0;
    const char* end = digits.data() + i + kDigitsPerUnit;
    const auto [stop, error] = std::from_chars(digits.data() + i, end, value, 16);
    // from_chars stops quietly at the first character that is no hex digit: for "4g" it reads 4
    // and stops at "g". Comparing `stop` with `end` catches that.
    if (error != std::errc() || stop != end) return std::nullopt;
    units += static_cast<PathUnit>(value);
  }
  return std::filesystem::path(std::move(units));
}

Json PathsJson(const std::vector<std::filesystem::path>& paths) {
  Json list = Json::array();
  for (const auto& path : paths) list.push_back(PathJson(path));
  return list;
}

// Appends to `paths`. After false the list may be partly filled, so the caller must drop it, as
// JournalRecord::FromJson does by giving up the record.
bool PathsFromJson(const Json& json, std::vector<std::filesystem::path>& paths) {
  if (!json.is_array()) return false;
  for (const Json& item : json) {
    auto path = PathFromJson(item);
    if (!path) return false;
    paths.push_back(std::move(*path));
  }
  return true;
}

// Puts a file back as it was: its old bytes and permissions, or no file.
Status RestoreFile(FileSystem& file_system, const JournaledFile& file) {
  // No old bytes means the file was not there before the restore.
  if (!file.previous) return file_system.RemoveFile(file.path);
  auto current = file_system.ReadWholeFile(file.path);
  // A file that already has its old bytes is not written again, which keeps a repeated rollback
  // cheap; one that cannot be read counts as different and is replaced.
  if (!current.ok() || *current != *file.previous) {
    if (Status put = file_system.ReplaceFile(file.path, *file.previous); !put.ok()) return put;
  }
  std::error_code error;
  const auto status = std::filesystem::status(file.path, error);
  // Checked after the bytes are in place, so it judges the file as it now stands, and the mode is
  // set only when one was recorded and differs.
  if (file.permissions && !error && status.permissions() != *file.permissions) {
    return file_system.SetPermissions(file.path, *file.permissions);
  }
  return Status::Ok();
}

// Whether the tree below `folder` holds anything but folders.
bool HoldsOnlyFolders(FileSystem& file_system, const std::filesystem::path& folder) {
  auto entries = file_system.ListFolder(folder);
  // A folder that cannot be listed might hold files, so the answer is false and
  // RestoreMergedFolder keeps the set-aside folder.
  if (!entries.ok()) return false;
  for (const FolderEntry& entry : *entries) {
    if (entry.kind != EntryKind::kFolder || !HoldsOnlyFolders(file_system, folder / entry.name)) {
      return false;
    }
  }
  return true;
}

// A folder that was not emptied: the files written go, the replaced ones come
// back from the set-aside folder, the folders made are removed when empty.
Status RestoreMergedFolder(FileSystem& file_system, const JournaledFolder& folder) {
  // The paths in `added`, `replaced` and `created` are relative to the target, and a replaced item
  // has the same relative path in the set-aside folder.
  const std::filesystem::path set_aside = SetAsideFolderOf(folder.target);
  for (const auto& item : folder.added) {
    if (Status removed = file_system.RemoveAll(folder.target / item); !removed.ok()) return removed;
  }
  for (const auto& item : folder.replaced) {
    if (!Exists(file_system, set_aside / item)) continue;  // not moved yet, or back already
    // The new item is deleted only once the old one is known to wait in the set-aside folder. If
    // the run ends between this step and the rename, the next run finds the old item still there
    // and finishes.
    if (Status removed = file_system.RemoveAll(folder.target / item); !removed.ok()) return removed;
    if (Status moved = file_system.Rename(set_aside / item, folder.target / item); !moved.ok()) {
      return moved;
    }
  }
  // Walked backwards so that folders recorded after their parents go first: with "a" and "a/b",
  // removing "a/b" leaves "a" empty and removable. A folder that holds something else stays.
  for (auto item = folder.created.rbegin(); item != folder.created.rend(); ++item) {
    if (IsEmptyFolder(file_system, folder.target / *item)) {
      if (Status removed = file_system.RemoveAll(folder.target / *item); !removed.ok()) {
        return removed;
      }
    }
  }
  // Everything it held is back; only its empty folders are left.
  if (Exists(file_system, set_aside) && HoldsOnlyFolders(file_system, set_aside)) {
    return file_system.RemoveAll(set_aside);
  }
  return Status::Ok();
}

Status RestoreFolder(FileSystem& file_system, const JournaledFolder& folder) {
  const std::filesystem::path set_aside = SetAsideFolderOf(folder.target);
  // Nothing was there before, so the whole target came with the restore and nothing was set aside.
  if (!folder.existed) return file_system.RemoveAll(folder.target);
  if (folder.merged) return RestoreMergedFolder(file_system, folder);
  // Not moved aside yet, or already moved back: the old folder is in place.
  if (!Exists(file_system, set_aside)) return Status::Ok();
  // Kept items found in the new folder go back into the set-aside folder first, because the new
  // folder is deleted next and they would go with it. An item already in the set-aside folder is
  // not overwritten, so a second run passes over those moved before.
  for (const auto& item : folder.kept) {
    if (Exists(file_system, folder.target / item) && !Exists(file_system, set_aside / item)) {
      if (Status moved = file_system.Rename(folder.target / item, set_aside / item); !moved.ok()) {
        return moved;
      }
    }
  }
  if (Status removed = file_system.RemoveAll(folder.target); !removed.ok()) return removed;
  // The last step, since the set-aside folder's existence is what tells a later run that this
  // folder still has to be put back.
  return file_system.Rename(set_aside, folder.target);
}

}  // namespace

Json JournalPathJson(const std::filesystem::path& path) { return PathJson(path); }
std::optional<std::filesystem::path> JournalPathFromJson(const Json& json) {
  return PathFromJson(json);
}

// Drops trailing separators: "/work/T/" has an empty file name, so its parent "/work/T" is taken.
// A bare root has no relative part, which ends the loop and leaves it unchanged.
std::filesystem::path NormalTargetFolder(const std::filesystem::path& target) {
  std::filesystem::path normal = target.lexically_normal();
  // "D:\Work\MyTemplates\" names the folder MyTemplates, not an empty name
  // inside it.
  while (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// "/work/T" and "/work/T/" both give "/work/T_qvlbak_temp", beside the target. The journal does
// not store this name; it is derived again on each run, so a changed suffix would leave folders
// set aside under the old one unfound.
std::filesystem::path SetAsideFolderOf(const std::filesystem::path& target) {
  const std::filesystem::path normal = NormalTargetFolder(target);
  std::filesystem::path name = normal.filename();
  name += "_qvlbak_temp";
  return normal.parent_path() / name;
}

Json JournalRecord::ToJson() const {
  Json json{{"committed", committed},
            {"created_folders", PathsJson(created_folders)},
            {"leftovers", PathsJson(leftovers)},
            {"folders", Json::array()},
            {"files", Json::array()}};
  for (const JournaledFolder& folder : folders) {
    Json item{{"target", PathJson(folder.target)},
              {"existed", folder.existed},
              {"kept", PathsJson(folder.kept)}};
    // The three lists are written for merged folders alone, and FromJson requires all of them once
    // "merged" is present.
    if (folder.merged) {
      item["merged"] = true;
      item["replaced"] = PathsJson(folder.replaced);
      item["added"] = PathsJson(folder.added);
      item["created"] = PathsJson(folder.created);
    }
    json["folders"].push_back(std::move(item));
  }
  for (const JournaledFile& file : files) {
    Json item{{"path", PathJson(file.path)}, {"previous", nullptr}, {"permissions", nullptr}};
    // Filled in by RestoreJournal::Write with where the bytes are.
    if (file.previous) item["previous"] = Json::object();
    // Stored as a plain number: mode 0600 becomes 384.
    if (file.permissions) item["permissions"] = static_cast<unsigned>(*file.permissions);
    json["files"].push_back(std::move(item));
  }
  // Both members are written together, and FromJson rejects a record that has the entry without
  // its description.
  if (!history_entry.empty()) {
    json["history_entry"] = PathJson(history_entry);
    json["history"] = history_description;
  }
  // Written only when set. FromJson takes a missing member as an empty list, or as false for
  // "answered".
  if (!retired_entries.empty()) json["retired_entries"] = PathsJson(retired_entries);
  if (answered) json["answered"] = true;
  return json;
}

// Gives a complete record or nullopt, never a partial one. A missing member or a wrong type throws
// inside the try block and ends as nullopt like the explicit checks.
std::optional<JournalRecord> JournalRecord::FromJson(const Json& json) {
  JournalRecord record;
  try {
    record.committed = json.at("committed").get<bool>();
    if (!PathsFromJson(json.at("created_folders"), record.created_folders) ||
        !PathsFromJson(json.at("leftovers"), record.leftovers)) {
      return std::nullopt;
    }
    for (const Json& item : json.at("folders")) {
      JournaledFolder folder;
      auto target = PathFromJson(item.at("target"));
      if (!target || !PathsFromJson(item.at("kept"), folder.kept)) return std::nullopt;
      folder.target = std::move(*target);
      folder.existed = item.at("existed").get<bool>();
      if (item.contains("merged")) {
        folder.merged = item.at("merged").get<bool>();
        if (!PathsFromJson(item.at("replaced"), folder.replaced) ||
            !PathsFromJson(item.at("added"), folder.added) ||
            !PathsFromJson(item.at("created"), folder.created)) {
          return std::nullopt;
        }
      }
      record.folders.push_back(std::move(folder));
    }
    for (const Json& item : json.at("files")) {
      JournaledFile file;
      auto path = PathFromJson(item.at("path"));
      if (!path) return std::nullopt;
      file.path = std::move(*path);
      // Inline text (older journals); an object is read by RestoreJournal.
      if (item.at("previous").is_string()) file.previous = item.at("previous").get<std::string>();
      // An empty placeholder that marks the file as having existed; RestoreJournal::Read puts the
      // real bytes in. A record parsed without that step must not be rolled back, as the file
      // would be written empty.
      if (item.at("previous").is_object()) file.previous = std::string();
      if (!item.at("permissions").is_null()) {
        file.permissions = static_cast<std::filesystem::perms>(item.at("permissions").get<unsigned>());
      }
      record.files.push_back(std::move(file));
    }
    if (json.contains("history_entry")) {
      auto entry = PathFromJson(json.at("history_entry"));
      if (!entry || !json.at("history").is_object()) return std::nullopt;
      record.history_entry = std::move(*entry);
      record.history_description = json.at("history");
    }
    if (json.contains("retired_entries") &&
        !PathsFromJson(json.at("retired_entries"), record.retired_entries)) {
      return std::nullopt;
    }
    record.answered = json.value("answered", false);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return record;
}

// Undoes the restore in reverse order: files, then folders, then the folders made on the way. A
// failed step does not stop the rest, so as much as possible comes back, and the first failure is
// the answer.
Status RollBack(FileSystem& file_system, const JournalRecord& record) {
  Status first;
  const auto note = [&first](Status status) {
    if (first.ok() && !status.ok()) first = std::move(status);
  };
  for (auto file = record.files.rbegin(); file != record.files.rend(); ++file) {
    note(RestoreFile(file_system, *file));
  }
  for (auto folder = record.folders.rbegin(); folder != record.folders.rend(); ++folder) {
    note(RestoreFolder(file_system, *folder));
  }
  // Children first; a folder that now holds anything is not ours to remove.
  for (auto folder = record.created_folders.rbegin(); folder != record.created_folders.rend();
       ++folder) {
    if (IsEmptyFolder(file_system, *folder)) note(file_system.RemoveAll(*folder));
  }
  // A leftover that cannot be deleted does not turn the rollback into a failure.
  for (const auto& leftover : record.leftovers) (void)file_system.RemoveAll(leftover);
  return first;
}

namespace {

// A set-aside folder that cannot be deleted yet (a file in it held open by
// another program) goes out of the way under a name of its own, so the next
// restore can set its folder aside again; where it cannot be moved either,
// it stays. Answers where it is now.
std::filesystem::path MoveOutOfTheWay(FileSystem& file_system,
                                      const std::filesystem::path& set_aside) {
  // Tries "T_qvlbak_temp_1", "T_qvlbak_temp_2" and so on up to 100 and takes the first free name.
  // A refused rename ends the search, and the folder stays where it is, as it does when all the
  // names are taken.
  for (int number = 1; number <= 100; ++number) {
    std::filesystem::path name = set_aside.filename();
    name += "_" + std::to_string(number);
    const std::filesystem::path free = set_aside.parent_path() / name;
    if (Exists(file_system, free)) continue;
    return file_system.Rename(set_aside, free).ok() ? free : set_aside;
  }
  return set_aside;
}

}  // namespace

// Deletes what the restore no longer needs and answers the paths that would not go, so the caller
// can still keep track of them. The targets and the preference files are not touched.
std::vector<std::filesystem::path> Complete(FileSystem& file_system, const JournalRecord& record) {
  std::vector<std::filesystem::path> remaining;
  for (const auto& leftover : record.leftovers) {
    if (!file_system.RemoveAll(leftover).ok()) remaining.push_back(leftover);
  }
  for (const JournaledFolder& folder : record.folders) {
    // A folder that was not there before has no set-aside copy.
    if (!folder.existed) continue;
    const std::filesystem::path set_aside = SetAsideFolderOf(folder.target);
    if (!file_system.RemoveAll(set_aside).ok()) {
      // The path reported is the one the folder has after the move, not the one it was set aside
      // under.
      remaining.push_back(MoveOutOfTheWay(file_system, set_aside));
    }
  }
  return remaining;
}

namespace {

// What is beside the journal is the program's own: read whole, whatever its
// size, and checked against the size the journal gives.
constexpr char kPreviousFileSuffix[] = ".previous.";

}  // namespace

// Index 2 gives the journal's own file name followed by ".previous.2", in the same folder.
std::filesystem::path RestoreJournal::PreviousFile(std::size_t index) const {
  std::filesystem::path name = file_.filename();
  name += kPreviousFileSuffix + std::to_string(index);
  return file_.parent_path() / name;
}

// Deletes the numbered files from `first` upwards, and all of them for 0. It goes by the folder's
// listing, not by previous_written_, so files left by an earlier run are found too.
void RestoreJournal::RemovePreviousFiles(std::size_t first) const {
  auto entries = file_system_.ListFolder(file_.parent_path());
  if (!entries.ok()) return;
  std::string prefix = PathToUtf8(file_.filename()) + kPreviousFileSuffix;
  for (const FolderEntry& entry : *entries) {
    const std::string name = PathToUtf8(entry.name);
    if (!name.starts_with(prefix)) continue;
    std::size_t index = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, index);
    // The rest of the name must be a number to its very end: ".previous.12" counts,
    // ".previous.12x" is left alone.
    if (error == std::errc() && stop == end && index >= first) {
      (void)file_system_.RemoveFile(file_.parent_path() / entry.name);
    }
  }
}

// No journal is a normal answer, an empty optional. One that cannot be read or parsed is an error,
// so a caller can tell "nothing to do" from "cannot tell what to do".
Result<std::optional<JournalRecord>> RestoreJournal::Read() const {
  if (!Exists(file_system_, file_)) return std::optional<JournalRecord>();
  const Error damaged{"记录文件 " + ReplaceInvalidUtf8(PathToUtf8(file_)) + " 已损坏"};
  auto text = file_system_.ReadWholeFile(file_);
  if (!text.ok()) return text.error();
  auto json = ParseJson(*text);
  std::optional<JournalRecord> record;
  if (json.ok()) record = JournalRecord::FromJson(*json);
  if (!record) return damaged;
  // FromJson adds one file per array item in order, so index i means the same file in the JSON and
  // in the record.
  for (std::size_t i = 0; i < record->files.size(); ++i) {
    const Json* previous = FindJsonPointer(*json, "/files/" + std::to_string(i) + "/previous");
    // Null and inline text were already handled by FromJson; only an object points to a file with
    // bytes.
    if (previous == nullptr || !previous->is_object()) continue;
    const Json* index = FindJsonPointer(*previous, "/file");
    const Json* size = FindJsonPointer(*previous, "/size");
    if (index == nullptr || !index->is_number_unsigned() || size == nullptr ||
        !size->is_number_unsigned()) {
      return damaged;
    }
    auto bytes = file_system_.ReadWholeFile(PreviousFile(index->get<std::size_t>()));
    if (!bytes.ok()) return bytes.error().Prefixed(damaged.message + ": ");
    // Bytes of the wrong length make the whole journal count as damaged, so a cut-off copy is not
    // written over a preference file.
    if (bytes->size() != size->get<std::uint64_t>()) return damaged;
    record->files[i].previous = std::move(*bytes);
  }
  return record;
}

// Writes the old bytes first and the record last, so a record that names a bytes file is not in
// place before that file. If a step fails, the previous record stays the valid one.
Status RestoreJournal::Write(const JournalRecord& record) {
  Json json = record.ToJson();
  std::size_t count = 0;
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    const auto& previous = record.files[i].previous;
    if (!previous) continue;
    // The same record is written again at each step; its old bytes never
    // change, so they are written the first time only.
    if (count >= previous_written_) {
      if (Status written = file_system_.ReplaceFile(PreviousFile(count), *previous);
          !written.ok()) {
        return written;
      }
      // Raised only after the write succeeded, so a repeated call tries the failed file again and
      // skips those before it.
      previous_written_ = count + 1;
    }
    // `count` numbers only the files that have old bytes. With three files of which the second did
    // not exist, the first gets number 0 and the third number 1, so the number can differ from i
    // and has to be stored.
    json["files"][i]["previous"] = {{"file", count}, {"size", previous->size()}};
    ++count;
  }
  if (Status written = file_system_.ReplaceFile(file_, CanonicalJsonText(json)); !written.ok()) {
    return written;
  }
  // The new record has fewer old files than the last one. The surplus goes only now, because until
  // the replacement above the record on disk still named it.
  if (count < previous_written_) {
    RemovePreviousFiles(count);
    previous_written_ = count;
  }
  return Status::Ok();
}

// The record goes first: if the run ends right after, what remains is bytes that no record names.
// The other way round, Read would find a record whose bytes are gone and answer with an error.
Status RestoreJournal::Remove() {
  if (Status removed = file_system_.RemoveFile(file_); !removed.ok()) return removed;
  RemovePreviousFiles(0);
  // Lets the next record written through this object store its own bytes from number 0 again.
  previous_written_ = 0;
  return file_system_.SyncFolder(file_.parent_path());
}

}  // namespace tidewell
