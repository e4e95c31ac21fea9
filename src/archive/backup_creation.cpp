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
#include "base/unicode_text.h"
#include "platform/local_time.h"
#include "platform/temporary_file.h"

namespace tidewell {
namespace {

constexpr char kFinishFailed[] = "写入压缩包失败: ";

// What one backup works from, read before anything is written: the
// preference files its selection needs (each read once) and the parts it
// really carries.
struct BackupSources {
  std::optional<Json> preferences[std::size(kPreferenceFiles)];
  PartSelection carried;

  const std::optional<Json>& PreferencesOf(PreferenceFile file) const {
    for (std::size_t i = 0; i < std::size(kPreferenceFiles); ++i) {
      if (kPreferenceFiles[i].file == file) return preferences[i];
    }
    return preferences[0];  // every file has its row
  }
};

// A selected part is carried when one of its folders is there (even empty:
// then the archive says the part is empty), or, for a part without folders,
// when the file with its blocks reads. A part whose sources are all missing
// is not claimed: its flag is false, so a restore leaves the target's own
// alone, rather than true over nothing, which would empty it.
// Fails only for a preference file too large to carry.
Result<BackupSources> ReadBackupSources(const PartSelection& selected,
                                        const VersionFolders& folders,
                                        const CarriedParts& carried, FileSystem& file_system) {
  BackupSources sources;
  for (std::size_t i = 0; i < std::size(kPreferenceFiles); ++i) {
    const PreferenceFile file = kPreferenceFiles[i].file;
    const bool needed = std::any_of(carried.blocks.begin(), carried.blocks.end(),
                                    [&](const PreferenceBlock& block) {
                                      return block.file == file && selected.Has(block.part);
                                    });
    if (!needed) continue;
    auto preferences = ReadPreferencesStrictly(file_system, PreferenceFilePath(folders, file));
    if (!preferences.ok()) return preferences.error();
    sources.preferences[i] = std::move(*preferences);
  }
  for (const PartSwitch& part : kPartSwitches) {
    if (!selected.Has(part.part)) continue;
    bool has_trees = false;
    bool found = false;
    for (const CarriedTree& tree : carried.trees) {
      if (tree.part != part.part) continue;
      has_trees = true;
      found = found || file_system.KindOf(tree.folder(folders)) == EntryKind::kFolder;
    }
    if (!has_trees) {
      for (const PreferenceBlock& block : carried.blocks) {
        found = found || (block.part == part.part && sources.PreferencesOf(block.file));
      }
    }
    sources.carried.Set(part.part, found);
  }
  return sources;
}

Status WriteArchive(const BackupRequest& request, const VersionFolders& folders,
                    const CarriedParts& carried, const BackupSources& sources,
                    FileSystem& file_system, std::chrono::system_clock::time_point now,
                    WritableFile& file, std::span<const std::filesystem::path> excluded) {
  const PartSelection& parts = sources.carried;
  ZipWriter writer(file, {request.use_compression ? ZipMethod::kDeflate : ZipMethod::kStored,
                          DosDateTimeFromUtc(now)});

  // The caller's counts, for the parts the archive carries.
  BackupManifest manifest{FormatRfc3339(now, LocalUtcOffset(now)),
                          request.creator_version,
                          request.description,
                          request.su_version,
                          {parts.plugins, parts.shortcuts, parts.environment,
                           parts.plugins ? request.plugins_count : 0,
                           parts.shortcuts ? request.shortcuts_count : 0,
                           parts.environment ? request.env_count : 0, std::nullopt}};
  for (const PreferenceBlock& block : carried.blocks) {
    if (!parts.Has(block.part) || block.form != BlockForm::kDefaultTemplate) continue;
    if (const auto& preferences = sources.PreferencesOf(block.file)) {
      manifest.payload.default_template = FindDefaultTemplateName(
          file_system, *preferences, block.place, folders.item_folders().templates);
    }
  }
  if (Status added = writer.AddEntry(kManifestEntryName, CanonicalJsonText(manifest.ToJson()));
      !added.ok()) {
    return added;
  }

  // Each preference file's selected blocks go into its subset entry; a file
  // that does not read strictly adds no entry.
  for (const PreferenceFileRow& preference_file : kPreferenceFiles) {
    const auto in_subset = [&](const PreferenceBlock& block) {
      return block.file == preference_file.file && parts.Has(block.part) &&
             block.form != BlockForm::kDefaultTemplate;
    };
    if (std::none_of(carried.blocks.begin(), carried.blocks.end(), in_subset)) continue;
    const auto& preferences = sources.PreferencesOf(preference_file.file);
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

  // A version whose folder is gone (removed since it was picked) has
  // nothing to back up: an archive of it would hold nothing while it names
  // the version.
  if (file_system.KindOf(*roaming) != EntryKind::kFolder) {
    return Error{"找不到 SketchUp " + ReplaceInvalidUtf8(request.su_version) +
                     " 的数据文件夹，未创建备份: " + ReplaceInvalidUtf8(PathToUtf8(*roaming)),
                 ErrorKind::kNotFound};
  }
  const VersionFolders folders(locations, request.su_version, *roaming, *local);
  const auto read = ReadBackupSources(request.parts, folders, carried, file_system);
  if (!read.ok()) return read.error();
  const BackupSources& sources = *read;
  const auto any = [](const PartSelection& parts) {
    return parts.plugins || parts.shortcuts || parts.environment;
  };
  if (any(request.parts) && !any(sources.carried)) {
    return Error{"SketchUp " + ReplaceInvalidUtf8(request.su_version) +
                     " 中没有所选的内容，未创建备份",
                 ErrorKind::kNotFound};
  }

  auto target = ResolveOutputPath(file_system, request.output_path);
  if (!target.ok()) return target.error();
  // Written beside the output and renamed over it only when complete, so a
  // failed backup never destroys an archive that was there.
  RemoveStaleTemporaryFiles(file_system, target->parent_path());
  const bool replaced_a_file = file_system.KindOf(*target) != EntryKind::kMissing;
  auto replacement = FileReplacement::Begin(file_system, *target);
  if (!replacement.ok()) return replacement.error();
  // Marks the temporary file as in use for the clean-up of other backups.
  const auto in_use = file_system.Lock((*replacement)->temporary());

  const std::array<std::filesystem::path, 2> excluded = {(*replacement)->target(),
                                                         (*replacement)->temporary()};
  Status status = WriteArchive(request, folders, carried, sources, file_system, now,
                               (*replacement)->file(), excluded);
  if (!status.ok()) return status;
  if (Status committed = (*replacement)->Commit(); !committed.ok()) {
    // Past the rename the archive is complete and in place, and what was at
    // the output before is gone: only its being on disk is unconfirmed.
    if ((*replacement)->committed()) {
      return committed.error().Prefixed(std::string(kWrittenButNotConfirmedText) +
                                        ReplaceInvalidUtf8(PathToUtf8(*target)) +
                                        (replaced_a_file ? kReplacedEarlierFileText : "") + ": ");
    }
    return Error{kFinishFailed + std::string("i/o error: ") + committed.message()};
  }
  return Status::Ok();
}

}  // namespace tidewell
