#include "archive/backup_creation.h"

#include <array>
#include <optional>
#include <vector>

#include "archive/backup_manifest.h"
#include "archive/backup_output.h"
#include "archive/folder_collector.h"
#include "archive/preference_subsets.h"
#include "archive/zip_writer.h"
#include "base/json.h"
#include "base/path_text.h"
#include "platform/local_time.h"
#include "platform/temporary_file.h"

namespace tidewell {
namespace {

constexpr char kFinishFailed[] = "写入压缩包失败: ";

Status WriteArchive(const BackupRequest& request, const SketchUpLocations& locations,
                    FileSystem& file_system, std::chrono::system_clock::time_point now,
                    const std::filesystem::path& roaming, const std::filesystem::path& local,
                    WritableFile& file, std::span<const std::filesystem::path> excluded) {
  const PartSelection& parts = request.parts;
  ZipWriter writer(file, {request.use_compression ? ZipMethod::kDeflate : ZipMethod::kStored,
                          DosDateTimeFromUtc(now)});
  const std::filesystem::path private_path = local / "PrivatePreferences.json";

  std::optional<EnvironmentItemFolders> item_folders;
  BackupManifest manifest{FormatRfc3339(now, LocalUtcOffset(now)),
                          request.creator_version,
                          request.description,
                          request.su_version,
                          {parts.plugins, parts.shortcuts, parts.environment, request.plugins_count,
                           request.shortcuts_count, request.env_count, std::nullopt}};
  if (parts.environment) {
    item_folders = FindEnvironmentItemFolders(locations, request.su_version);
    if (auto preferences = ReadPreferencesStrictly(file_system, private_path)) {
      manifest.payload.default_template =
          FindDefaultTemplateName(*preferences, item_folders->templates);
    }
  }
  if (Status added = writer.AddEntry(kManifestEntryName, CanonicalJsonText(manifest.ToJson()));
      !added.ok()) {
    return added;
  }

  if (parts.plugins) {
    if (auto preferences = ReadPreferencesStrictly(file_system, private_path)) {
      const std::string text = CanonicalJsonText(PrivatePreferenceSubset(*preferences));
      if (Status added = writer.AddEntry(kPrivateSubsetEntryName, text); !added.ok()) return added;
    }
  }
  if (parts.shortcuts || parts.environment) {
    if (auto preferences =
            ReadPreferencesStrictly(file_system, roaming / "SharedPreferences.json")) {
      const std::string text = CanonicalJsonText(
          SharedPreferenceSubset(*preferences, parts.shortcuts, parts.environment));
      if (Status added = writer.AddEntry(kSharedSubsetEntryName, text); !added.ok()) return added;
    }
  }

  struct Tree {
    std::filesystem::path source;
    const char* prefix;
    const char* extension;
  };
  std::vector<Tree> trees;
  if (parts.plugins) trees.push_back({roaming / "Plugins", "Plugins", ""});
  if (parts.environment) {
    trees.push_back({item_folders->templates, "Templates", "skp"});
    trees.push_back({item_folders->styles, "Styles", "style"});
  }
  // Listed first, so a progress watcher knows the totals from the start.
  ProgressMeter meter(request.progress);
  const bool measure = meter.watched() && !request.folder_bytes;
  std::vector<CollectedFile> files;
  for (const Tree& tree : trees) {
    if (Status listed =
            ListCollectedFiles(tree.source, tree.prefix, tree.extension, excluded, measure, files);
        !listed.ok()) {
      return listed;
    }
  }
  if (meter.watched()) {
    std::uint64_t bytes = request.folder_bytes.value_or(0);
    for (const CollectedFile& file : files) bytes += file.size;  // 0 unless measured
    meter.Expect(files.size(), bytes);
  }
  if (Status added = AddCollectedFiles(writer, file_system, files, &meter); !added.ok()) {
    return added;
  }

  if (Status finished = writer.Finish(); !finished.ok()) {
    return Error{kFinishFailed + finished.message()};
  }
  return Status::Ok();
}

}  // namespace

Status CreateBackup(const BackupRequest& request, const SketchUpLocations& locations,
                    FileSystem& file_system, std::chrono::system_clock::time_point now) {
  const auto roaming = locations.RoamingDataFolder(request.su_version);
  if (!roaming) return Error{"无法找到系统 Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.su_version);
  if (!local) return Error{"无法找到系统 Local 目录"};

  auto target = ResolveOutputPath(request.output_path);
  if (!target.ok()) return target.error();
  // Written beside the output and renamed over it only when complete, so a
  // failed backup never destroys an archive that was there.
  RemoveStaleTemporaryFiles(file_system, target->parent_path());
  auto replacement = FileReplacement::Begin(file_system, *target);
  if (!replacement.ok()) return replacement.error();
  // Marks the temporary file as in use for the clean-up of other backups.
  const auto in_use = file_system.Lock((*replacement)->temporary());

  const std::array<std::filesystem::path, 2> excluded = {(*replacement)->target(),
                                                         (*replacement)->temporary()};
  Status status = WriteArchive(request, locations, file_system, now, *roaming, *local,
                               (*replacement)->file(), excluded);
  if (!status.ok()) return status;
  if (Status committed = (*replacement)->Commit(); !committed.ok()) {
    return Error{kFinishFailed + std::string("i/o error: ") + committed.message()};
  }
  return Status::Ok();
}

}  // namespace tidewell
