#include "restore/environment_restore.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/json.h"
#include "restore/folder_replacement.h"
#include "restore/legacy_restore.h"
#include "restore/preference_merge.h"
#include "restore/restore_journal.h"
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
// could switch on stays off.
ArchiveContents ReadArchiveContents(ZipArchive& archive) {
  ArchiveContents contents;
  if (auto manifest = ParseLenientPreferences(EntryTextOrEmpty(archive, "manifest.json"));
      manifest.ok()) {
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

}  // namespace

Result<std::string> ExecuteRestore(const RestoreRequest& request,
                                   const SketchUpLocations& locations, RestoreServices& services) {
  const auto roaming = locations.RoamingDataFolder(request.version);
  if (!roaming) return Error{"无法定位 SU Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.version);
  if (!local) return Error{"无法定位 SU Local 目录"};
  FileSystem& file_system = services.file_system;

  ArchiveContents contents;
  {
    auto archive =
        ZipArchive::Open(file_system, request.archive, {"无法打开档案: ", "无法解析档案: "});
    if (!archive.ok()) return archive.status();
    if (const auto metadata = (*archive)->FindEntry("metadata.json");
        metadata && (*archive)->OpenEntry(*metadata).ok()) {
      archive->reset();  // one archive handle at a time
      return RestoreLegacyArchive(request, *roaming, services);
    }
    contents = ReadArchiveContents(**archive);
  }

  auto private_document = LoadPreferenceDocument(file_system, *local / kPrivatePreferencesFile,
                                                 {"读取 Private 失败: ", "解析 Private 失败: "});
  if (!private_document.ok()) return private_document.status();
  auto shared_document = LoadPreferenceDocument(file_system, *roaming / kSharedPreferencesFile,
                                                {"读取 Shared 失败: ", "解析 Shared 失败: "});
  if (!shared_document.ok()) return shared_document.status();

  const bool restore_plugins = request.plugins && contents.has_plugins;
  const bool restore_environment = request.environment && contents.has_env;
  const std::filesystem::path plugins_folder = *roaming / "Plugins";
  EnvironmentItemFolders item_folders;
  if (restore_environment) item_folders = FindEnvironmentItemFolders(locations, request.version);

  // A leftover of an interrupted restore stops this one before any change.
  std::vector<std::filesystem::path> targets;
  if (restore_plugins) targets.push_back(plugins_folder);
  if (restore_environment) {
    targets.push_back(item_folders.templates);
    targets.push_back(item_folders.styles);
  }
  for (const auto& target : targets) {
    if (Status leftover = CheckNoLeftover(target); !leftover.ok()) return leftover;
  }

  // From here on every change is journaled; an early return rolls it back.
  RestoreJournal journal(file_system);
  if (restore_plugins) {
    if (Status replaced =
            ReplaceFolder(file_system, journal, request.archive, plugins_folder, "Plugins");
        !replaced.ok()) {
      return replaced;
    }
    MergeExtensionSettings(*private_document, contents.private_subset_text);
  }
  if (request.shortcuts) MergeKeyboardShortcuts(*shared_document, contents.shared_subset_text);
  if (restore_environment) {
    for (const auto& [folder, prefix] : {std::pair{&item_folders.templates, "Templates"},
                                         std::pair{&item_folders.styles, "Styles"}}) {
      if (Status replaced = ReplaceFolder(file_system, journal, request.archive, *folder, prefix);
          !replaced.ok()) {
        return replaced;
      }
    }
    MergeSharedApplicationPreferences(*shared_document, contents.shared_subset_text);
    if (contents.default_template) {
      MergeDefaultTemplate(*private_document, *contents.default_template,
                           locations.PathForPreferences(item_folders.templates), request.version);
    }
  }

  if (Status saved =
          SavePreferenceDocument(*private_document, journal, "写入 PrivatePreferences 失败: ");
      !saved.ok()) {
    return saved;
  }
  if (Status saved =
          SavePreferenceDocument(*shared_document, journal, "写入 SharedPreferences 失败: ");
      !saved.ok()) {
    return saved;
  }
  journal.Commit();
  return std::string("环境部署完毕");
}

}  // namespace tidewell
