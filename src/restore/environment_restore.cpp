#include "restore/environment_restore.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "restore/entry_path.h"
#include "restore/folder_replacement.h"
#include "restore/legacy_restore.h"
#include "restore/preference_merge.h"
#include "restore/restore_journal.h"
#include "restore/restore_session.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

// What the restore takes from the archive before it changes anything.
struct ArchiveContents {
  bool has_plugins = false;
  bool has_env = false;
  std::optional<std::string> default_template;
  std::string shared_subset_text;
  std::string private_subset_text;
};

// A root entry's text; absent or unreadable gives empty text, unreported.
std::string EntryTextOrEmpty(ZipArchive& archive, std::string_view name) {
  const auto index = archive.FindEntry(name);
  if (!index) return {};
  auto text = archive.ReadEntryText(*index);
  return text.ok() ? std::move(*text) : std::string();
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
    contents.has_plugins = FlagIsTrue(*manifest, "/payload/has_plugins");
    contents.has_env = FlagIsTrue(*manifest, "/payload/has_env");
    if (const Json* name = FindJsonPointer(*manifest, "/payload/default_template");
        name != nullptr && name->is_string()) {
      contents.default_template = name->get<std::string>();
    }
  }
  contents.shared_subset_text = EntryTextOrEmpty(archive, "qvl_shared_prefs.json");
  contents.private_subset_text = EntryTextOrEmpty(archive, "qvl_private_prefs.json");
  return contents;
}

struct Target {
  const char* label;
  std::filesystem::path folder;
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
                    const std::vector<std::filesystem::path>& protected_paths) {
  constexpr char kAdvice[] =
      "，恢复会把其中的数据一并替换。本次恢复没有做任何更改，请在 SketchUp 的文件位置设置中"
      "为插件、模板和风格选择各自独立的文件夹后再试。";
  const auto text = [](const std::filesystem::path& path) {
    return ReplaceInvalidUtf8(PathToUtf8(NormalTargetFolder(path)));
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (std::size_t j = i + 1; j < targets.size(); ++j) {
      if (Contains(targets[i].folder, targets[j].folder) ||
          Contains(targets[j].folder, targets[i].folder)) {
        return Error{std::string("无法恢复: ") + targets[i].label + " " + text(targets[i].folder) +
                     " 与" + targets[j].label + " " + text(targets[j].folder) + " 相同或互相包含" +
                     kAdvice};
      }
    }
    for (const auto& path : protected_paths) {
      if (Contains(targets[i].folder, path)) {
        return Error{std::string("无法恢复: ") + targets[i].label + " " + text(targets[i].folder) +
                     " 包含 SketchUp 的数据文件夹或偏好设置文件 " + text(path) + kAdvice};
      }
    }
  }
  return Status::Ok();
}

// How a restore words an archive that cannot be opened, or not read as one.
Error ArchiveOpenFailure(const Error& failure) {
  return failure.Prefixed(failure.kind == ErrorKind::kDamaged ? "无法解析档案: " : "无法打开档案: ");
}

// Everything a v2 restore decides before it changes anything: the checks,
// the target's preference files and the plan. With `describe`, the plan also
// lists every change it makes.
Result<RestorePlan> PlanFromArchive(const RestoreRequest& request,
                                    const SketchUpLocations& locations, FileSystem& file_system,
                                    const std::shared_ptr<ZipArchive>& archive,
                                    const std::filesystem::path& roaming,
                                    const std::filesystem::path& local, ProgressMeter& meter,
                                    bool describe) {
  auto read = ReadArchiveContents(*archive);
  if (!read.ok()) return read.error();
  const ArchiveContents contents = std::move(*read);

  const bool restore_plugins = request.plugins && contents.has_plugins;
  const bool restore_environment = request.environment && contents.has_env;
  const std::filesystem::path private_file = local / kPrivatePreferencesFile;
  const std::filesystem::path shared_file = roaming / kSharedPreferencesFile;
  EnvironmentItemFolders item_folders;
  if (restore_environment) item_folders = FindEnvironmentItemFolders(locations, request.version);

  std::vector<Target> targets;
  if (restore_plugins) targets.push_back({"插件文件夹", roaming / "Plugins"});
  if (restore_environment) {
    targets.push_back({"模板文件夹", item_folders.templates});
    targets.push_back({"风格文件夹", item_folders.styles});
  }
  if (Status checked = CheckTargets(targets, {roaming, local, private_file, shared_file});
      !checked.ok()) {
    return checked.error();
  }
  std::vector<std::filesystem::path> folders;
  for (const Target& target : targets) folders.push_back(target.folder);
  // A leftover of an interrupted restore that no journal explains holds the
  // user's old data: stop before any change.
  if (Status leftover = CheckNoLeftovers(folders); !leftover.ok()) return leftover.error();

  auto private_document = LoadPreferenceDocument(file_system, private_file,
                                                 {"读取 Private 失败: ", "解析 Private 失败: "});
  if (!private_document.ok()) return private_document.error();
  auto shared_document = LoadPreferenceDocument(file_system, shared_file,
                                                {"读取 Shared 失败: ", "解析 Shared 失败: "});
  if (!shared_document.ok()) return shared_document.error();

  RestorePlan plan;
  struct Refill {
    std::filesystem::path folder;
    RefillTree tree;
  };
  std::vector<Refill> refills;
  if (restore_plugins) refills.push_back({roaming / "Plugins", {"Plugins", ""}});
  if (restore_environment) {
    refills.push_back({item_folders.templates, {"Templates", "skp"}});
    refills.push_back({item_folders.styles, {"Styles", "style"}});
  }
  // What each folder receives: from the preview of a plan made for
  // showing, or for a watcher from one walk over the entries for all trees.
  std::vector<RefillTree> trees;
  for (const Refill& refill : refills) trees.push_back(refill.tree);
  std::vector<RefillCount> counts(trees.size());
  if (meter.watched() && !describe) counts = CountRefills(*archive, trees);
  const auto second_handle = std::make_shared<std::unique_ptr<ZipArchive>>();
  for (std::size_t i = 0; i < refills.size(); ++i) {
    const std::filesystem::path& folder = refills[i].folder;
    const RefillTree tree = refills[i].tree;
    RefillPreview preview{counts[i], {}};
    if (describe) {
      auto previewed = PreviewRefill(*archive, folder, tree.prefix, tree.carried_extension);
      if (!previewed.ok()) {
        return Error{"无法列出 " + ReplaceInvalidUtf8(PathToUtf8(NormalTargetFolder(folder))) +
                     " 的内容: " + previewed.message()};
      }
      preview = std::move(*previewed);
    }
    meter.Expect(preview.incoming.files, preview.incoming.bytes);
    FolderReplacementStep step{
        folder,
        // Filled from the file the plan was read from, which stays open as
        // long as the plan: the entries checked are the entries written.
        // The first folder reads through the plan's handle; the others,
        // filled one after another on a second thread meanwhile, through a
        // second handle.
        [&file_system, archive, second_handle, tree, meter = &meter, first = i == 0](
            const std::filesystem::path& target, std::stop_token stop) -> Status {
          if (!first && !*second_handle) {
            auto opened = archive->OpenAgain();
            if (!opened.ok()) return ArchiveOpenFailure(opened.error());
            *second_handle = std::move(*opened);
          }
          return FillFromArchive(first ? *archive : **second_handle, file_system, target,
                                 tree.prefix, tree.carried_extension, meter, std::move(stop));
        },
        std::string(tree.carried_extension),
        "隔离旧 " + ReplaceInvalidUtf8(PathToUtf8(NormalTargetFolder(folder).filename())) +
            " 文件夹失败: ",
        preview.incoming.files, preview.incoming.bytes, std::move(preview.changes),
        // Explained to the user as a program holding a file there.
        ErrorKind::kLocked};
    plan.folders.push_back(std::move(step));
  }
  // Every merge happens in memory, so all new bytes are known before the
  // first change.
  if (restore_plugins) MergeExtensionSettings(*private_document, contents.private_subset_text);
  if (request.shortcuts) MergeKeyboardShortcuts(*shared_document, contents.shared_subset_text);
  if (restore_environment) {
    MergeSharedApplicationPreferences(*shared_document, contents.shared_subset_text);
    if (contents.default_template) {
      MergeDefaultTemplate(*private_document, *contents.default_template,
                           locations.PathForPreferences(item_folders.templates), request.version);
    }
  }
  if (auto rewrite =
          PreferenceRewrite(*private_document, "写入 PrivatePreferences 失败: ", describe)) {
    plan.files.push_back(std::move(*rewrite));
  }
  if (auto rewrite =
          PreferenceRewrite(*shared_document, "写入 SharedPreferences 失败: ", describe)) {
    plan.files.push_back(std::move(*rewrite));
  }
  return plan;
}

// A legacy archive has a root metadata.json that opens.
bool IsLegacyArchive(ZipArchive& archive) {
  const auto metadata = archive.FindEntry("metadata.json");
  return metadata && archive.OpenEntry(*metadata).ok();
}

}  // namespace

Result<std::string> ExecuteRestore(const RestoreRequest& request,
                                   const SketchUpLocations& locations, RestoreServices& services) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  FileSystem& file_system = services.file_system;

  auto session = RestoreSession::Open(file_system, *local);
  if (!session.ok()) return session.error();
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
    if (Status apart = CheckEntriesLandApart(*archive); !apart.ok()) return fail(apart);
    if (IsLegacyArchive(*archive)) {
      archive.reset();  // one archive handle at a time
      auto answer = RestoreLegacyArchive(request, *roaming, services, **session);
      return answer.ok() ? answer : fail(answer.status());
    }
    auto planned =
        PlanFromArchive(request, locations, file_system, archive, *roaming, *local, meter, false);
    if (!planned.ok()) return fail(planned.status());
    plan = std::move(*planned);
  }

  if (Status applied = (*session)->Apply(plan); !applied.ok()) return fail(applied);
  return std::string("环境部署完毕");
}

Result<RestorePlan> PlanRestore(const RestoreRequest& request, const SketchUpLocations& locations,
                                FileSystem& file_system) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  // An interrupted restore is finished before the next one plans; a plan
  // made before that would show the wrong starting point.
  std::error_code error;
  if (std::filesystem::exists(*local / kJournalFileName, error)) {
    return Error{std::string(kInterruptedRestorePending)};
  }
  auto opened = ZipArchive::Open(file_system, request.archive);
  if (!opened.ok()) return ArchiveOpenFailure(opened.error());
  const std::shared_ptr<ZipArchive> archive = std::move(*opened);
  if (Status apart = CheckEntriesLandApart(*archive); !apart.ok()) return apart.error();
  if (IsLegacyArchive(*archive)) return Error{std::string(kLegacyArchiveHasNoPlan)};
  ProgressMeter meter;
  return PlanFromArchive(request, locations, file_system, archive, *roaming, *local, meter, true);
}

}  // namespace tidewell
