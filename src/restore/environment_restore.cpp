#include "restore/environment_restore.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "platform/environment_variables.h"
#include "restore/entry_path.h"
#include "restore/folder_replacement.h"
#include "restore/legacy_restore.h"
#include "restore/preference_merge.h"
#include "restore/restore_history.h"
#include "restore/restore_journal.h"
#include "restore/restore_session.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

// What the restore takes from the archive before it changes anything.
struct ArchiveContents {
  PartSelection in_archive;  // the manifest's flags
  std::optional<std::string> default_template;
  // Each preference file's subset entry, in the order of kPreferenceFiles.
  std::vector<std::string> subset_texts;
};

// A root entry's text; absent or unreadable gives empty text, unreported.
std::string EntryTextOrEmpty(ZipArchive& archive, std::string_view name) {
  const auto index = archive.FindEntry(name);
  if (!index) return {};
  auto text = archive.ReadEntryText(*index);
  return text.ok() ? std::move(*text) : std::string();
}

// The default template is named by a file in the templates folder; a path
// ("../../x", "C:\x", "/etc/x") would send SketchUp out of that folder.
bool IsBareFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool FlagIsTrue(const Json& manifest, std::string_view pointer) {
  const Json* flag = FindJsonPointer(manifest, pointer);
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

// The manifest is read leniently; if it is missing or damaged, every part it
// could switch on stays off. One that is there but cannot be read at all
// (encrypted, an unknown method, a checksum error) fails the restore instead
// of quietly restoring nothing.
Result<ArchiveContents> ReadArchiveContents(ZipArchive& archive) {
  ArchiveContents contents;
  std::string manifest_text;
  if (const auto index = archive.FindEntry("manifest.json")) {
    auto text = archive.ReadEntryText(*index);
    if (!text.ok()) return Error{"无法读取 manifest.json: " + text.message()};
    manifest_text = std::move(*text);
  }
  if (auto manifest = ParseLenientPreferences(manifest_text); manifest.ok()) {
    for (const PartSwitch& part : kPartSwitches) {
      contents.in_archive.Set(part.part,
                              FlagIsTrue(*manifest, "/payload/" + std::string(part.manifest_flag)));
    }
    if (const Json* name = FindJsonPointer(*manifest, "/payload/default_template");
        name != nullptr && name->is_string() && IsBareFileName(name->get_ref<const std::string&>())) {
      contents.default_template = name->get<std::string>();
    }
  }
  for (const PreferenceFileRow& file : kPreferenceFiles) {
    contents.subset_texts.push_back(EntryTextOrEmpty(archive, file.subset_entry));
  }
  return contents;
}

struct Target {
  std::string_view label;
  std::filesystem::path folder;
  // Not SketchUp's own folder: only what the archive holds is written there.
  bool merge = false;
};

// What a target folder must not be, nor hold: SketchUp's data and
// preference files, the user's home, the folders that hold every program's
// settings.
struct ProtectedPath {
  std::filesystem::path path;
  std::string what;
};

std::filesystem::path Comparable(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(NormalTargetFolder(path), error);
  return error ? NormalTargetFolder(path) : resolved;
}

// Whether `inner` is `outer` or lies inside it.
bool Contains(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  const std::filesystem::path a = Comparable(outer);
  const std::filesystem::path b = Comparable(inner);
  return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first == a.end();
}

// A replaced folder takes everything inside it along, so folders that
// overlap each other or hold SketchUp's own data would lose data.
Status CheckTargets(const std::vector<Target>& targets,
                    const std::vector<ProtectedPath>& protected_paths) {
  constexpr char kAdvice[] =
      "，恢复会把其中的数据一并替换。本次恢复没有做任何更改，请在 SketchUp 的文件位置设置中"
      "为插件、模板和风格选择各自独立的文件夹后再试。";
  const auto text = [](const std::filesystem::path& path) {
    return ReplaceInvalidUtf8(PathToUtf8(NormalTargetFolder(path)));
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (std::size_t j = i + 1; j < targets.size(); ++j) {
      // One folder of the user's own for templates and styles: neither
      // empties it, and each writes only its own kind of file there.
      if (targets[i].merge && targets[j].merge &&
          Comparable(targets[i].folder) == Comparable(targets[j].folder)) {
        continue;
      }
      if (Contains(targets[i].folder, targets[j].folder) ||
          Contains(targets[j].folder, targets[i].folder)) {
        return Error{"无法恢复: " + std::string(targets[i].label) + " " +
                     text(targets[i].folder) + " 与" + std::string(targets[j].label) + " " +
                     text(targets[j].folder) + " 相同或互相包含" + kAdvice};
      }
    }
    for (const auto& [path, what] : protected_paths) {
      if (Contains(targets[i].folder, path)) {
        return Error{"无法恢复: " + std::string(targets[i].label) + " " +
                     text(targets[i].folder) + " 包含" + what + " " + text(path) + kAdvice};
      }
    }
  }
  return Status::Ok();
}

// Whether the file system holding `folder` finds names without regard to
// case: the nearest existing folder on the way, asked for under its own name
// with the case of its letters swapped. Where nothing tells, it does (the
// careful answer).
bool FoldsCase(const std::filesystem::path& folder) {
  for (std::filesystem::path at = NormalTargetFolder(folder); at.has_relative_path();
       at = at.parent_path()) {
    std::error_code error;
    if (!std::filesystem::is_directory(at, error)) continue;
    std::string name = PathToUtf8(at.filename());
    std::string swapped = name;
    for (char& c : swapped) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    if (swapped == name) continue;
    const bool same = std::filesystem::equivalent(at, at.parent_path() / PathFromUtf8(swapped), error);
    return !error && same;
  }
  return true;
}

// Where a tree is restored to. The tree's own folder in the version's
// roaming data folder ("Templates") is SketchUp's and is replaced whole; any other (a
// templates or styles location the user chose) is not SketchUp's to empty.
// A link to a folder stays a link: the folder it points at is refilled.
// Anything else that is not a folder stops the restore: replacing it would
// destroy it.
Result<Target> TargetOf(FileSystem& file_system, const CarriedTree& tree,
                        const VersionFolders& folders) {
  std::filesystem::path folder = NormalTargetFolder(tree.folder(folders));
  const bool own = Comparable(folder.parent_path()) == Comparable(folders.roaming()) &&
                   folder.filename() == PathFromUtf8(std::string(tree.prefix));
  const EntryKind kind = file_system.KindOf(folder, LinkHandling::kReport);
  if (kind == EntryKind::kLink && file_system.KindOf(folder) == EntryKind::kFolder) {
    folder = NormalTargetFolder(FollowLinks(folder));
  } else if (kind != EntryKind::kMissing && kind != EntryKind::kFolder) {
    return Error{"无法恢复: " + std::string(tree.label) + " " +
                 ReplaceInvalidUtf8(PathToUtf8(folder)) +
                 " 不是文件夹。本次恢复没有做任何更改，请在 SketchUp 的文件位置设置中选择一个"
                 "文件夹后再试。"};
  }
  return Target{tree.label, std::move(folder), !own};
}

std::vector<ProtectedPath> ProtectedPaths(const SketchUpLocations& locations,
                                          const VersionFolders& folders) {
  std::vector<ProtectedPath> paths = {{folders.roaming(), " SketchUp 的数据文件夹"},
                                      {folders.local(), " SketchUp 的数据文件夹"}};
  for (const PreferenceFileRow& file : kPreferenceFiles) {
    paths.push_back({PreferenceFilePath(folders, file.file), " SketchUp 的偏好设置文件"});
  }
  for (const auto& base : {locations.roaming_base(), locations.local_base()}) {
    if (base) paths.push_back({*base, "所有程序的设置文件夹"});
  }
  for (const char* variable : {"HOME", "USERPROFILE"}) {
    const auto home = GetEnvironmentVariable(variable);
    if (home && !home->empty() && PathFromUtf8(*home).is_absolute()) {
      paths.push_back({PathFromUtf8(*home), "您的主文件夹"});
    }
  }
  return paths;
}

// The entries of the restored trees whose names are not written as they
// stand, each with what happens instead.
std::vector<EntryNameNote> EntryNameNotes(const ZipArchive& archive,
                                          const std::vector<RefillTree>& trees) {
  std::vector<EntryNameNote> notes;
  for (std::uint64_t index = 0; index < archive.EntryCount(); ++index) {
    const std::string name = archive.EntryName(index);
    auto problem = EntryNameProblem(name);
    if (!problem) continue;
    // The tree the name was meant for: its first component as written.
    const std::string_view first =
        std::string_view(name).substr(0, name.find_first_of("/\\"));
    const auto entry = ParseEntryPath(name);
    const bool restored = std::any_of(trees.begin(), trees.end(), [&](const RefillTree& tree) {
      return first == tree.prefix || (entry && entry->components.front() == tree.prefix);
    });
    if (restored) notes.push_back({name, std::move(*problem)});
  }
  return notes;
}

// How a restore words an archive that cannot be opened, or not read as one.
Error ArchiveOpenFailure(const Error& failure) {
  return failure.Prefixed(failure.kind == ErrorKind::kDamaged ? "无法解析档案: " : "无法打开档案: ");
}

// Everything a v2 restore decides before it changes anything: the checks,
// the target's preference files and the plan. With `describe`, the plan also
// lists every change it makes. With a `session`, the target folders are
// locked before their state is looked at.
Result<RestorePlan> PlanFromArchive(const RestoreRequest& request,
                                    const SketchUpLocations& locations, FileSystem& file_system,
                                    const std::shared_ptr<ZipArchive>& archive,
                                    const std::filesystem::path& roaming,
                                    const std::filesystem::path& local,
                                    const CarriedParts& carried, ProgressMeter& meter,
                                    bool describe, RestoreSession* session) {
  auto read = ReadArchiveContents(*archive);
  if (!read.ok()) return read.error();
  const ArchiveContents contents = std::move(*read);

  // The manifest switches parts off, never on.
  const auto restores = [&](Part part) {
    return request.parts.Has(part) && contents.in_archive.Has(part);
  };
  VersionFolders folders(locations, request.version, roaming, local);

  // Each preference file, in the order of kPreferenceFiles, loaded before
  // anything is decided: the template and style folders are taken from the
  // very bytes the restore merges into, never from a second read.
  std::vector<PreferenceDocument> documents;
  for (const PreferenceFileRow& file : kPreferenceFiles) {
    const std::string label(file.label);
    const std::string cannot_read = "读取 " + label + " 失败: ";
    const std::string cannot_parse = "解析 " + label + " 失败: ";
    auto document = LoadPreferenceDocument(file_system, PreferenceFilePath(folders, file.file),
                                           {cannot_read, cannot_parse});
    if (!document.ok()) {
      // Damaged preferences do not hide a leftover of an interrupted restore
      // in the folders as they are found without them.
      std::vector<std::filesystem::path> found;
      for (const CarriedTree& tree : carried.trees) {
        if (restores(tree.part)) found.push_back(tree.folder(folders));
      }
      if (Status leftover = CheckNoLeftovers(file_system, found); !leftover.ok()) {
        return leftover.error();
      }
      return document.error();
    }
    documents.push_back(std::move(*document));
  }
  const auto file_index = [](PreferenceFile file) {
    std::size_t index = 0;
    while (kPreferenceFiles[index].file != file) ++index;
    return index;
  };
  folders.UseItemFolders(FindEnvironmentItemFolders(
      locations, request.version, documents[file_index(PreferenceFile::kPrivate)].content));

  std::vector<Target> targets;
  std::vector<RefillTree> trees;
  // Kept beside the trees that point at them, never moved once filled.
  auto choices = std::make_shared<std::vector<std::optional<ItemChoice>>>();
  choices->reserve(carried.trees.size());
  for (const CarriedTree& tree : carried.trees) {
    if (!restores(tree.part)) continue;
    const auto chosen = request.chosen_items.find(tree.prefix);
    if (chosen != request.chosen_items.end() && chosen->second.empty()) continue;
    auto target = TargetOf(file_system, tree, folders);
    if (!target.ok()) return target.error();
    std::optional<ItemChoice>& choice = choices->emplace_back();
    if (chosen != request.chosen_items.end()) {
      choice = ItemChoice{chosen->second, FoldsCase(target->folder)};
    }
    targets.push_back(std::move(*target));
    trees.push_back({tree.prefix, tree.extension, choice ? &*choice : nullptr});
  }
  if (Status checked = CheckTargets(targets, ProtectedPaths(locations, folders)); !checked.ok()) {
    return checked.error();
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!FoldsCase(targets[i].folder)) continue;
    const std::string_view prefix[] = {trees[i].prefix};
    if (Status apart = CheckEntriesLandApart(*archive, prefix, true); !apart.ok()) {
      return Error{apart.message() + "（" + std::string(targets[i].label) + " " +
                   ReplaceInvalidUtf8(PathToUtf8(targets[i].folder)) +
                   " 不区分文件名的大小写，放不下两者。本次恢复没有做任何更改）"};
    }
  }
  std::vector<std::filesystem::path> target_folders;
  for (const Target& target : targets) target_folders.push_back(target.folder);
  // From here on no other restore works on these folders.
  if (session != nullptr) {
    if (Status locked = session->LockFolders(target_folders); !locked.ok()) return locked.error();
  }
  // A leftover of an interrupted restore that no journal explains holds the
  // user's old data: stop before any change.
  if (Status leftover = CheckNoLeftovers(file_system, target_folders); !leftover.ok()) {
    return leftover.error();
  }


  RestorePlan plan;
  plan.entry_names = EntryNameNotes(*archive, trees);
  // What each folder receives: from the preview of a plan made for
  // showing, or for a watcher from one walk over the entries for all trees.
  std::vector<RefillCount> counts(trees.size());
  if (meter.watched() && !describe) counts = CountRefills(*archive, trees);
  const auto second_handle = std::make_shared<std::unique_ptr<ZipArchive>>();
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const std::filesystem::path& folder = targets[i].folder;
    const RefillTree tree = trees[i];
    RefillPreview preview{counts[i], {}};
    if (describe) {
      auto previewed = PreviewRefill(file_system, *archive, folder, tree.prefix,
                                      tree.carried_extension, targets[i].merge, tree.choice);
      if (!previewed.ok()) {
        return Error{"无法列出 " + ReplaceInvalidUtf8(PathToUtf8(NormalTargetFolder(folder))) +
                     " 的内容: " + previewed.message()};
      }
      preview = std::move(*previewed);
    }
    RefillPaths paths =
        ListRefillPaths(*archive, tree.prefix, tree.carried_extension, tree.choice);
    if (Status fits = CheckRefillFits(file_system, folder, paths, tree.carried_extension,
                                      targets[i].merge);
        !fits.ok()) {
      return fits.error();
    }
    meter.Expect(preview.incoming.files, preview.incoming.bytes);
    FolderReplacementStep step{
        folder,
        // Filled from the file the plan was read from, which stays open as
        // long as the plan: the entries checked are the entries written.
        // The first folder reads through the plan's handle; the others,
        // filled one after another on a second thread meanwhile, through a
        // second handle.
        [&file_system, archive, second_handle, choices, tree, meter = &meter, first = i == 0](
            const std::filesystem::path& target, std::stop_token stop) -> Status {
          if (!first && !*second_handle) {
            auto opened = archive->OpenAgain();
            if (!opened.ok()) return ArchiveOpenFailure(opened.error());
            *second_handle = std::move(*opened);
          }
          return FillFromArchive(first ? *archive : **second_handle, file_system, target,
                                 tree.prefix, tree.carried_extension, meter, std::move(stop),
                                 tree.choice);
        },
        std::string(tree.carried_extension),
        "隔离旧 " + ReplaceInvalidUtf8(PathToUtf8(NormalTargetFolder(folder).filename())) +
            " 文件夹失败: ",
        preview.incoming.files, preview.incoming.bytes, std::move(preview.changes),
        // Explained to the user as a program holding a file there.
        ErrorKind::kLocked};
    if (tree.choice != nullptr) step.choice = *tree.choice;
    if (targets[i].merge) {
      step.merge = true;
      step.merged_files = std::move(paths.files);
      step.merged_folders = std::move(paths.folders);
    }
    plan.folders.push_back(std::move(step));
  }
  // Every merge happens in memory, so all new bytes are known before the
  // first change.
  for (const PreferenceBlock& block : carried.blocks) {
    if (!request.parts.Has(block.part)) continue;
    if (block.needs_manifest_flag && !contents.in_archive.Has(block.part)) continue;
    const std::size_t index = file_index(block.file);
    MergePreferenceBlock(block, documents[index], contents.subset_texts[index],
                         contents.default_template, folders);
  }
  for (std::size_t index = 0; index < documents.size(); ++index) {
    const std::string_view name = kPreferenceFiles[index].name;
    const std::string failure = "写入 " + std::string(name.substr(0, name.rfind('.'))) + " 失败: ";
    if (auto rewrite = PreferenceRewrite(documents[index], failure, describe)) {
      plan.files.push_back(std::move(*rewrite));
    }
  }
  return plan;
}

// An interrupted restore is finished before the next one plans; a plan
// made before that would show the wrong starting point. A journal that only
// keeps old folders that could not be deleted yet, or that are deleted after
// the answer, changes nothing a plan shows.
Status CheckNoPendingRestore(FileSystem& file_system, const std::filesystem::path& local) {
  if (file_system.KindOf(local / kJournalFileName) == EntryKind::kMissing) return Status::Ok();
  auto record = RestoreJournal(file_system, local / kJournalFileName).Read();
  if (!record.ok() || !*record || !(*record)->committed ||
      (!(*record)->answered && (!(*record)->folders.empty() || !(*record)->files.empty()))) {
    return Error{std::string(kInterruptedRestorePending)};
  }
  return Status::Ok();
}

// A legacy archive has a root metadata.json that opens.
bool IsLegacyArchive(ZipArchive& archive) {
  const auto metadata = archive.FindEntry("metadata.json");
  return metadata && archive.OpenEntry(*metadata).ok();
}

}  // namespace

Result<std::string> ExecuteRestore(const RestoreRequest& request,
                                   const SketchUpLocations& locations, RestoreServices& services,
                                   const CarriedParts& carried) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  FileSystem& file_system = services.file_system;

  auto session = RestoreSession::Open(file_system, *local);
  if (!session.ok()) return session.error();
  if (request.delete_after_answer) (*session)->DeleteAfterAnswer();
  // What was recovered is said with any failure of this restore.
  const auto fail = [&](const Status& failure) -> Result<std::string> {
    const std::string& recovered = (*session)->recovered();
    return failure.error().Prefixed(recovered);
  };

  ProgressMeter meter(request.progress);
  RestorePlan plan;
  {
    auto opened = ZipArchive::Open(file_system, request.archive);
    if (!opened.ok()) return fail(ArchiveOpenFailure(opened.error()));
    std::shared_ptr<ZipArchive> archive = std::move(*opened);
    // Exactly equal names collide everywhere; names equal but for case only
    // where a target folder folds case, which the plan asks of each folder.
    if (Status apart = CheckEntriesLandApart(*archive, RestoredTreePrefixes(carried), false);
        !apart.ok()) {
      return fail(apart);
    }
    if (IsLegacyArchive(*archive)) {
      if (!request.chosen_items.empty()) return fail(Error{std::string(kLegacyArchiveIsWhole)});
      if (Status apart = CheckEntriesLandApart(*archive, RestoredTreePrefixes(carried), true);
          !apart.ok()) {
        return fail(apart);
      }
      archive.reset();  // one archive handle at a time
      auto answer = RestoreLegacyArchive(request, *roaming, services, **session);
      return answer.ok() ? answer : fail(answer.status());
    }
    auto planned =
        PlanFromArchive(request, locations, file_system, archive, *roaming, *local, carried, meter,
                        false, session->get());
    if (!planned.ok()) return fail(planned.status());
    plan = std::move(*planned);
  }
  plan.history_description = RestoreHistoryLabel(request);
  // Read meanwhile; the entry's description takes it at the commit point.
  plan.archive_sha256 = ArchiveDigestInBackground(file_system, request.archive);

  if (Status applied = (*session)->Apply(plan); !applied.ok()) return fail(applied);
  return "环境部署完毕" + (*session)->LeftoverNote() + EntryNamesNote(plan);
}

std::string EntryNamesNote(const RestorePlan& plan) {
  if (plan.entry_names.empty()) return "";
  std::string note = "（档案中有 " + std::to_string(plan.entry_names.size()) +
                     " 个条目没有按原名恢复: ";
  for (std::size_t i = 0; i < plan.entry_names.size(); ++i) {
    note += (i == 0 ? "" : "；") + plan.entry_names[i].entry + "，" + plan.entry_names[i].problem;
  }
  return note + "）";
}

Result<RestorePlan> PlanRestore(const RestoreRequest& request, const SketchUpLocations& locations,
                                FileSystem& file_system, const CarriedParts& carried) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  if (Status pending = CheckNoPendingRestore(file_system, *local); !pending.ok()) {
    return pending.error();
  }
  auto opened = ZipArchive::Open(file_system, request.archive);
  if (!opened.ok()) return ArchiveOpenFailure(opened.error());
  const std::shared_ptr<ZipArchive> archive = std::move(*opened);
  if (Status apart = CheckEntriesLandApart(*archive, RestoredTreePrefixes(carried), false);
      !apart.ok()) {
    return apart.error();
  }
  if (IsLegacyArchive(*archive)) return Error{std::string(kLegacyArchiveHasNoPlan)};
  ProgressMeter meter;
  return PlanFromArchive(request, locations, file_system, archive, *roaming, *local, carried, meter,
                         true, nullptr);
}

namespace {

// The entry `id` of the version's history, the newest when `id` is empty.
Result<HistoryEntry> FindHistoryEntry(FileSystem& file_system, const std::filesystem::path& local,
                                      const std::string& version, const std::string& id) {
  auto entries = ListHistory(file_system, local);
  if (!entries.ok()) return entries.error();
  if (entries->empty()) {
    return Error{"SketchUp " + version + " 没有恢复历史，无法撤销。", ErrorKind::kNotFound};
  }
  if (id.empty()) return std::move(entries->front());
  for (HistoryEntry& entry : *entries) {
    if (entry.id == id) return std::move(entry);
  }
  return Error{"SketchUp " + version + " 的恢复历史中没有 " + id +
                   "，它可能已被删除。",
               ErrorKind::kNotFound};
}

std::string UndoNotes(const std::vector<std::string>& notes) {
  if (notes.empty()) return "";
  std::string text = "（";
  for (std::size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? "" : "；") + notes[i];
  return text + "）";
}

// An entry names its folders and files itself; only those that are still
// the version's own (its carried trees' folders, its preference files) are
// put back, so an entry made before the user moved a folder, or a damaged
// one, never writes anywhere else.
void KeepTheVersionsOwn(UndoPlan& undo, const SketchUpLocations& locations,
                        const std::string& version, const std::filesystem::path& roaming,
                        const std::filesystem::path& local) {
  VersionFolders folders(locations, version, roaming, local);
  std::vector<std::filesystem::path> own;
  for (const CarriedTree& tree : BuiltInCarriedParts().trees) {
    own.push_back(Comparable(tree.folder(folders)));
  }
  for (const PreferenceFileRow& file : kPreferenceFiles) {
    own.push_back(Comparable(FollowLinks(PreferenceFilePath(folders, file.file))));
  }
  const auto is_own = [&](const std::filesystem::path& path) {
    return std::find(own.begin(), own.end(), Comparable(path)) != own.end();
  };
  const std::string tail = " 已不是 SketchUp " + version + " 的文件夹或设置文件，保持现状";
  std::erase_if(undo.plan.folders, [&](const FolderReplacementStep& step) {
    if (is_own(step.target)) return false;
    undo.notes.push_back(ReplaceInvalidUtf8(PathToUtf8(step.target)) + tail);
    return true;
  });
  std::erase_if(undo.plan.files, [&](const FileRewriteStep& step) {
    if (is_own(step.file)) return false;
    undo.notes.push_back(ReplaceInvalidUtf8(PathToUtf8(step.file)) + tail);
    return true;
  });
}

std::vector<std::filesystem::path> UndoTargets(const RestorePlan& plan) {
  std::vector<std::filesystem::path> targets;
  for (const FolderReplacementStep& step : plan.folders) targets.push_back(step.target);
  return targets;
}

}  // namespace

Result<std::string> ExecuteUndo(const HistoryEntryRequest& request, const SketchUpLocations& locations,
                                FileSystem& file_system) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  auto session = RestoreSession::Open(file_system, *local);
  if (!session.ok()) return session.error();
  if (request.delete_after_answer) (*session)->DeleteAfterAnswer();
  const auto fail = [&](const Status& failure) -> Result<std::string> {
    return failure.error().Prefixed((*session)->recovered());
  };
  auto entry = FindHistoryEntry(file_system, *local, request.version, request.entry);
  if (!entry.ok()) return fail(entry.status());
  auto undo = PlanUndo(file_system, *entry);
  if (!undo.ok()) return fail(undo.status());
  KeepTheVersionsOwn(*undo, locations, request.version, *roaming, *local);
  const std::vector<std::filesystem::path> targets = UndoTargets(undo->plan);
  if (Status locked = (*session)->LockFolders(targets); !locked.ok()) return fail(locked);
  if (Status clear = CheckNoLeftovers(file_system, targets); !clear.ok()) return fail(clear);
  if (Status applied = (*session)->Apply(undo->plan); !applied.ok()) return fail(applied);
  return "已撤销到 " + entry->id + " 之前的环境" + UndoNotes(undo->notes) +
         (*session)->LeftoverNote();
}

Result<UndoPreview> PlanUndoRestore(const HistoryEntryRequest& request,
                                    const SketchUpLocations& locations, FileSystem& file_system) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  if (Status pending = CheckNoPendingRestore(file_system, *local); !pending.ok()) {
    return pending.error();
  }
  auto entry = FindHistoryEntry(file_system, *local, request.version, request.entry);
  if (!entry.ok()) return entry.error();
  auto undo = PlanUndo(file_system, *entry);
  if (!undo.ok()) return undo.error();
  KeepTheVersionsOwn(*undo, locations, request.version, *roaming, *local);
  return UndoPreview{std::move(*entry), std::move(undo->plan), UndoNotes(undo->notes)};
}

Result<std::string> DeleteHistoryEntry(const HistoryEntryRequest& request,
                                       const SketchUpLocations& locations,
                                       FileSystem& file_system) {
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  auto session = RestoreSession::Open(file_system, *local);
  if (!session.ok()) return session.error();
  if (request.delete_after_answer) (*session)->DeleteAfterAnswer();
  auto entry = FindHistoryEntry(file_system, *local, request.version, request.entry);
  if (!entry.ok()) return entry.error();
  if (Status dropped = (*session)->DropHistoryEntry(entry->folder); !dropped.ok()) {
    return dropped.error();
  }
  return "已删除恢复历史 " + entry->id;
}

Result<std::vector<VersionHistory>> ListVersionHistories(const std::vector<std::string>& versions,
                                                         const SketchUpLocations& locations,
                                                         FileSystem& file_system) {
  std::vector<VersionHistory> histories;
  for (const std::string& version : versions) {
    const auto local = locations.LocalDataFolder(version);
    if (!local) continue;
    auto entries = ListHistory(file_system, *local);
    if (!entries.ok()) return entries.error();
    VersionHistory history{version, std::move(*entries)};
    for (const HistoryEntry& entry : history.entries) history.bytes += entry.bytes;
    histories.push_back(std::move(history));
  }
  return histories;
}

}  // namespace tidewell
