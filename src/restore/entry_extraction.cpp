#include "restore/entry_extraction.h"
#include "base/path_text.h"

#include <string>
#include <vector>

namespace tidewell {
namespace {

// Big enough that large templates copy at disk speed; allocated once per
// extraction, so memory stays flat whatever the archive holds.
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// The restore ends with a sync of the file system. The disk starts on a
// large file's data every this many bytes, while the rest is extracted,
// instead of on all of it at that sync; small files are left to the sync,
// which writes them together.
constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;

// What a stopped extraction answers; its caller reports the failure that
// asked for the stop instead.
constexpr char kStopped[] = "已停止";

// Failures name the entry: the system's text alone ("Invalid name") does not
// say which of thousands it was.
Status CopyEntryData(ZipEntryReader& reader, std::string_view name, WritableFile& file,
                     std::vector<char>& buffer, ProgressMeter* meter, const std::stop_token& stop) {
  std::uint64_t written_size = 0;
  std::uint64_t handed_to_disk = 0;
  for (;;) {
    if (stop.stop_requested()) return Error{kStopped, ErrorKind::kCancelled};
    auto count = reader.Read(buffer.data(), buffer.size());
    if (!count.ok()) return std::move(count).error().Prefixed(std::string(name) + ": ");
    if (*count == 0) break;
    if (Status written = file.Write(buffer.data(), *count); !written.ok()) {
      return std::move(written).error().Prefixed(std::string(name) + ": ");
    }
    if (meter != nullptr) meter->AddBytes(*count);
    written_size += *count;
    if (written_size - handed_to_disk >= kWriteBackStep) {
      file.StartWriteBack();
      handed_to_disk = written_size;
    }
  }
  if (handed_to_disk != 0 && handed_to_disk != written_size) file.StartWriteBack();
  return Status::Ok();
}

}  // namespace

Result<std::uint64_t> ExtractEntries(ZipArchive& archive, FileSystem& file_system,
                                     const EntryDestination& destination,
                                     const ExtractionMessages& messages, ProgressMeter* meter,
                                     std::string_view names_hold, std::stop_token stop) {
  const auto fail = [](std::string_view prefix, const std::string& text) {
    return Error{std::string(prefix) + text};
  };
  std::vector<char> buffer(kCopyBufferSize);
  // Where the sync before the commit point cannot reach every file written
  // (Windows), each file is made durable here, before it counts as placed.
  const bool sync_each_file = !file_system.SyncsWholeFileSystem();
  // Entries of one folder usually follow each other: remember the last
  // parent folder known to exist instead of asking the disk every time.
  std::filesystem::path known_folder;
  std::uint64_t placed = 0;

  const std::uint64_t count = archive.EntryCount();
  for (std::uint64_t index = 0; index < count; ++index) {
    if (stop.stop_requested()) return Error{kStopped, ErrorKind::kCancelled};
    if (!names_hold.empty() && !archive.StoredNameContains(index, names_hold)) continue;
    const std::string name = archive.EntryName(index);
    const auto entry = ParseEntryPath(name);
    if (!entry) continue;
    const auto target = destination(*entry);
    if (!target) continue;

    if (entry->is_directory) {
      (void)file_system.CreateDirectories(*target);
      ++placed;
      continue;
    }
    auto reader = archive.OpenEntry(index);
    if (!reader.ok()) return fail(messages.cannot_copy, name + ": " + reader.message());

    const std::filesystem::path parent = target->parent_path();
    if (parent != known_folder) {
      if (file_system.KindOf(parent) != EntryKind::kFolder) {
        (void)file_system.CreateDirectories(parent);
      }
      known_folder = parent;
    }
    auto file = file_system.CreateFile(*target);
    if (!file.ok()) {
      known_folder.clear();
      return fail(messages.cannot_create, name + ": " + file.message());
    }
    if (Status copied = CopyEntryData(**reader, name, **file, buffer, meter, stop);
        !copied.ok()) {
      if (stop.stop_requested()) return copied.error();
      return fail(messages.cannot_copy, copied.message());
    }
    if (sync_each_file) {
      if (Status synced = (*file)->Sync(); !synced.ok()) {
        return fail(messages.cannot_copy, synced.message());
      }
    }
    if (Status closed = (*file)->Close(); !closed.ok()) {
      return fail(messages.cannot_copy, name + ": " + closed.message());
    }
    ++placed;
    if (meter != nullptr) meter->AddEntry();
  }
  return placed;
}

EntryDestination BelowPrefix(std::string_view prefix, std::filesystem::path folder,
                             bool keep_prefix) {
  return [prefix = std::string(prefix), folder = std::move(folder),
          keep_prefix](const EntryPath& entry) -> std::optional<std::filesystem::path> {
    // The path text starts with "<prefix>/" exactly when the first component
    // is the prefix and more components follow.
    if (entry.components.size() < 2 || entry.components.front() != prefix) return std::nullopt;
    if (keep_prefix) return entry.Below(folder);
    std::filesystem::path path = folder;
    for (std::size_t i = 1; i < entry.components.size(); ++i) {
      path /= PathFromUtf8(entry.components[i]);
    }
    return path;
  };
}

}  // namespace tidewell
