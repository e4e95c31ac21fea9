#include "archive/backup_creation.h"

#include <algorithm>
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

Status WriteArchive(const BackupRequest& request, const VersionFolders& folders,
                    const CarriedParts& carried, FileSystem& file_system,
                    std::chrono::system_clock::time_point now, WritableFile& file,
                    std::span<const std::filesystem::path> excluded) {
  const PartSelection& parts = request.parts;
  ZipWriter writer(file, {request.use_compression ? ZipMethod::kDeflate : ZipMethod::kStored,
                          DosDateTimeFromUtc(now)});

  BackupManifest manifest{FormatRfc3339(now, LocalUtcOffset(now)),
                          request.creator_version,
                          request.description,
                          request.su_version,
                          {parts.plugins, parts.shortcuts, parts.environment, request.plugins_count,
                           request.shortcuts_count, request.env_count, std::nullopt}};
  for (const PreferenceBlock& block : carried.blocks) {
    if (!parts.Has(block.part) || block.form != BlockForm::kDefaultTemplate) continue;
    if (auto preferences =
            ReadPreferencesStrictly(file_system, PreferenceFilePath(folders, block.file))) {
      manifest.payload.default_template = FindDefaultTemplateName(
          file_system, *preferences, block.place, folders.item_folders().templates);
    }
  }
  if (Status added = writer.AddEntry(kManifestEntryName, CanonicalJsonText(manifest.ToJson()));
      !added.ok()) {
    return added;
  }

  // Each preference file's selected blocks go into its subset entry, read
  // once; a file that does not read strictly adds no entry.
  for (const PreferenceFileRow& preference_file : kPreferenceFiles) {
    const auto in_subset = [&](const PreferenceBlock& block) {
      return block.file == preference_file.file && parts.Has(block.part) &&
             block.form != BlockForm::kDefaultTemplate;
    };
    if (std::none_of(carried.blocks.begin(), carried.blocks.end(), in_subset)) continue;
    auto preferences =
        ReadPreferencesStrictly(file_system, PreferenceFilePath(folders, preference_file.file));
    if (!preferences) continue;
    Json subset = Json::object();
    for (const PreferenceBlock& block : carried.blocks) {
      if (in_subset(block)) AddPreferenceBlock(block, *preferences, subset);
    }
    if (Status added =
            writer.AddEntry(preference_file.subset_entry, CanonicalJsonText(subset));
        !added.ok()) {
      return added;
    }
  }

  // Listed first, so a progress watcher knows the totals from the start.
  ProgressMeter meter(request.progress);
  const bool measure = meter.watched() && !request.folder_bytes;
  std::vector<CollectedFile> files;
  for (const CarriedTree& tree : carried.trees) {
    if (!parts.Has(tree.part)) continue;
    if (Status listed = ListCollectedFiles(file_system, tree.folder(folders), tree.prefix,
                                           tree.extension, excluded, measure, files);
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
                    FileSystem& file_system, std::chrono::system_clock::time_point now,
                    const CarriedParts& carried) {
  const auto roaming = locations.RoamingDataFolder(request.su_version);
  if (!roaming) return Error{"无法找到系统 Roaming 目录"};
  const auto local = locations.LocalDataFolder(request.su_version);
  if (!local) return Error{"无法找到系统 Local 目录"};

  auto target = ResolveOutputPath(file_system, request.output_path);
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
  const VersionFolders folders(locations, request.su_version, *roaming, *local);
  Status status =
      WriteArchive(request, folders, carried, file_system, now, (*replacement)->file(), excluded);
  if (!status.ok()) return status;
  if (Status committed = (*replacement)->Commit(); !committed.ok()) {
    return Error{kFinishFailed + std::string("i/o error: ") + committed.message()};
  }
  return Status::Ok();
}

}  // namespace tidewell
