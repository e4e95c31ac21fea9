/*
 * Restores a legacy archive by planning all changes first and handing them to the session in one
 * go. PlanPlugins resolves and locks the target folder, downloads the package and queues a fill;
 * PlanShortcuts queues a rewrite of the shared preferences. Only session.Apply runs the fill,
 * which writes the archive's plugins, the package and the saved data in that order. An error while
 * planning returns before Apply, so the SketchUp folders are still as they were.
 */
#include "restore/legacy_restore.h"

#include "platform/private_temp_dir.h"
#include "restore/entry_extraction.h"
#include "restore/folder_replacement.h"
#include "restore/preference_merge.h"
#include "restore/restore_history.h"
#include "restore/restore_session.h"
#include "restore/zip_reader.h"
#include "update/vendor_server.h"

namespace tidewell {
namespace {

constexpr char kPackageFileName[] = "Quorvel_Manager_latest.zip";

// The archive's entries below `prefix` + "/", written below `folder` under
// their whole path.
Status ExtractPrefix(FileSystem& file_system, const std::filesystem::path& archive_path,
                     std::string_view prefix, const std::filesystem::path& folder,
                     bool keep_prefix, ProgressMeter& meter) {
  auto archive = ZipArchive::Open(file_system, archive_path);
  if (!archive.ok()) {
    // An archive that opens but cannot be parsed gets a different message from one that cannot be
    // opened at all.
    return archive.error().Prefixed(archive.kind() == ErrorKind::kDamaged ? "解析档案失败: "
                                                                          : "打开档案失败: ");
  }
  // Without keep_prefix, "Plugins/legacy.rb" lands as "legacy.rb" in the folder; with it,
  // "data/a/b.json" keeps its "data" level.
  auto placed = ExtractEntries(**archive, file_system, BelowPrefix(prefix, folder, keep_prefix),
                               {"解压文件失败: ", "写入文件失败: "}, &meter);
  return placed.ok() ? Status::Ok() : placed.status();
}

// The latest extension package, every entry straight into `plugins_folder`.
Status OverlayPackage(FileSystem& file_system, const std::filesystem::path& package,
                      const std::filesystem::path& plugins_folder, ProgressMeter& meter) {
  auto archive = ZipArchive::Open(file_system, package);
  if (!archive.ok()) {
    return archive.error().Prefixed(archive.kind() == ErrorKind::kDamaged ? "解析安装包失败: "
                                                                          : "无法打开安装包: ");
  }
  auto placed = ExtractEntries(
      **archive, file_system,
      [&](const EntryPath& entry) -> std::optional<std::filesystem::path> {
        // No prefix is stripped, as the package's root stands for the Plugins folder itself. Below
        // keeps the result inside that folder: "../../outside.rb" becomes "outside.rb".
        return entry.Below(plugins_folder);
      },
      {"创建文件失败: ", "写入内容失败: "}, &meter);
  return placed.ok() ? Status::Ok() : placed.status();
}

// The archive's plugins with the package laid over them and the
// extension's data put into that fresh copy.
Status FillPlugins(FileSystem& file_system, const std::filesystem::path& archive_path,
                   const std::filesystem::path& package,
                   const std::filesystem::path& plugins_folder, ProgressMeter& meter) {
  if (Status extracted =
          ExtractPrefix(file_system, archive_path, "Plugins", plugins_folder, false, meter);
      !extracted.ok()) {
    return extracted;
  }
  // The package must come second so that its files win over the archive's: a both.rb in both ends
  // up with the package's text. If this step fails, the downloaded file stays in the temporary
  // folder, since it is removed only after a successful overlay.
  if (Status overlaid = OverlayPackage(file_system, package, plugins_folder, meter);
      !overlaid.ok()) {
    return overlaid;
  }
  (void)file_system.RemoveFile(package);
  // Runs after the overlay, so the saved data has the last word where paths meet. The kept prefix
  // makes "data/a/b.json" end up as Quorvel_Manager/data/a/b.json.
  return ExtractPrefix(file_system, archive_path, "data", plugins_folder / "Quorvel_Manager", true,
                       meter);
}

// What FillPlugins writes, by the rules it writes with: the archive's
// Plugins and data trees and every file of the package. An archive that does
// not open adds nothing here; the fill then fails on it.
RefillCount CountFill(FileSystem& file_system, const std::filesystem::path& archive_path,
                      const std::filesystem::path& package) {
  RefillCount total;
  if (auto archive = ZipArchive::Open(file_system, archive_path); archive.ok()) {
    constexpr RefillTree kTrees[] = {{"Plugins", ""}, {"data", ""}};
    // A path in both the archive and the package counts twice, because FillPlugins writes it
    // twice. The meter reaches its total only if these counts follow the fill's steps.
    for (const RefillCount& tree : CountRefills(**archive, kTrees)) {
      total.files += tree.files;
      total.bytes += tree.bytes;
    }
  }
  if (auto opened = ZipArchive::Open(file_system, package); opened.ok()) {
    const ZipArchive& archive = **opened;
    for (std::uint64_t index = 0; index < archive.EntryCount(); ++index) {
      const auto entry = ParseEntryPath(archive.EntryName(index));
      // Skips what the overlay writes no file for: names that do not parse, and folders, which
      // carry no bytes.
      if (!entry || entry->is_directory) continue;
      ++total.files;
      total.bytes += archive.EntrySize(index);
    }
  }
  return total;
}

// Downloads the package (nothing in the SketchUp folders changes before
// that succeeded) and adds the Plugins replacement to the plan.
Status PlanPlugins(const std::filesystem::path& archive_path,
                   const std::filesystem::path& roaming_folder, RestoreServices& services,
                   ProgressMeter& meter, RestorePlan& plan, RestoreSession& session) {
  // A linked Plugins folder stays a link: the folder it points at is refilled.
  std::filesystem::path plugins_folder = roaming_folder / "Plugins";
  // The first query sees the link itself, the second what it points at. Only a link that leads to
  // a folder is followed; a dangling one keeps its own path.
  if (services.file_system.KindOf(plugins_folder, LinkHandling::kReport) == EntryKind::kLink &&
      services.file_system.KindOf(plugins_folder) == EntryKind::kFolder) {
    plugins_folder = NormalTargetFolder(FollowLinks(plugins_folder));
  }
  // Locking and the leftover check use the resolved path, as that is the folder to be replaced,
  // and both come before the download so that a refusal costs no transfer.
  if (Status locked = session.LockFolders({plugins_folder}); !locked.ok()) return locked;
  if (Status leftover = CheckNoLeftovers(services.file_system, {plugins_folder});
      !leftover.ok()) {
    return leftover;
  }

  auto temp_folder = PrivateTempDir();
  if (!temp_folder.ok()) return Error{"无法使用临时文件夹: " + temp_folder.message()};
  const std::filesystem::path package = *temp_folder / kPackageFileName;
  // Only the transfer's own result is judged here. A server's error page can arrive as a
  // successful download; it is then refused when OverlayPackage opens it as an archive. Whatever
  // the cause of a failed transfer, the user sees this one message.
  if (!RunTransfer(services.process_runner,
                   ExtensionPackageTransfer(services.vendor_base_url, package))
           .ok()) {
    return Error{"联网下载最新版 Quorvel Manager 失败，请检查网络连接 (下载超时)。"};
  }
  RefillCount incoming;
  // Counting opens both archives and walks their entries, so it is done only when someone watches
  // the progress. Otherwise the planned counts stay zero.
  if (meter.watched()) {
    incoming = CountFill(services.file_system, archive_path, package);
    meter.Expect(incoming.files, incoming.bytes);
  }
  // The fill runs later, inside session.Apply. It holds its own copies of the two paths but only
  // references to the file system and the meter, which must therefore outlive the plan's use.
  plan.folders.push_back({plugins_folder,
                          [&file_system = services.file_system, archive_path, package, &meter](
                              const std::filesystem::path& target, std::stop_token) {
                            // The plan's only folder: no other fill asks it to stop.
                            return FillPlugins(file_system, archive_path, package, target, meter);
                          },
                          "",
                          "隔离旧 Plugins 文件夹失败: ",
                          incoming.files,
                          incoming.bytes,
                          {}});
  return Status::Ok();
}

// Adds the shortcut document's rewrite of SharedPreferences.json to the plan.
Status PlanShortcuts(const std::filesystem::path& archive_path,
                     const std::filesystem::path& roaming_folder, FileSystem& file_system,
                     RestorePlan& plan) {
  std::string text;
  {
    // The inner scope closes the archive as soon as the text is read. An archive that does not
    // open is an error, while a missing or unreadable shortcut entry just leaves the text empty.
    auto archive = ZipArchive::Open(file_system, archive_path);
    if (!archive.ok()) {
      return archive.error().Prefixed(archive.kind() == ErrorKind::kDamaged ? "无法解析档案: "
                                                                            : "无法打开档案: ");
    }
    if (const auto index = (*archive)->FindEntry("shortcuts_settings.json")) {
      if (auto read = (*archive)->ReadEntryText(*index); read.ok()) text = std::move(*read);
    }
  }
  // An empty or unparsable shortcut document adds nothing to the plan and does not fail the
  // restore. The lenient parser accepts the trailing commas such documents can have.
  if (text.empty()) return Status::Ok();
  auto settings = ParseLenientPreferences(text);
  if (!settings.ok()) return Status::Ok();

  // Here a failure does stop the restore, because rewriting settings that could not be read would
  // lose them. A file that does not exist yet is no failure; the shortcuts then make up the new
  // document.
  auto shared_document =
      LoadPreferenceDocument(file_system, roaming_folder / PreferenceFileOf(PreferenceFile::kShared).name,
                             {"读取配置失败: ", "解析旧版配置失败: "});
  if (!shared_document.ok()) return shared_document.error();
  ReplaceShortcutSettings(*shared_document, *settings);
  // Only queued: the file is written when the session applies the plan, so it is undone together
  // with the folder if anything fails.
  if (auto rewrite = PreferenceRewrite(*shared_document, "写入 SharedPreferences 失败: ")) {
    plan.files.push_back(std::move(*rewrite));
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> RestoreLegacyArchive(const RestoreRequest& request,
                                         const std::filesystem::path& roaming_folder,
                                         RestoreServices& services, RestoreSession& session) {
  // Declared before the plan and alive until the function returns, since the queued fill refers to
  // it.
  ProgressMeter meter(request.progress);
  RestorePlan plan;
  // Plugins are planned first, so the download has succeeded before the shortcut document is
  // looked at. With both switches off the plan carries no changes, yet it is still applied and
  // reported as done.
  if (request.parts.plugins) {
    if (Status planned =
            PlanPlugins(request.archive, roaming_folder, services, meter, plan, session);
        !planned.ok()) {
      return planned.error();
    }
  }
  if (request.parts.shortcuts) {
    if (Status planned =
            PlanShortcuts(request.archive, roaming_folder, services.file_system, plan);
        !planned.ok()) {
      return planned.error();
    }
  }
  plan.history_description = RestoreHistoryLabel(request);
  // Set after the general label so that the history tells a legacy restore from the others.
  plan.history_description["kind"] = "legacy_restore";
  plan.archive_sha256 = ArchiveDigestInBackground(services.file_system, request.archive);
  // The first point at which the SketchUp folders may change. The session's error is passed on
  // unaltered, because the plan's steps already carry their own message prefixes.
  if (Status applied = session.Apply(plan); !applied.ok()) return applied.error();
  return "旧版环境升级并部署完毕！" + session.LeftoverNote();
}

}  // namespace tidewell
