#include "archive/folder_collector.h"

#include <string>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "environment/builtin_extensions.h"
#include "environment/folder_walk.h"

namespace tidewell {
namespace {

// Comparing names first keeps the file system out of it for almost every
// file; only a namesake or a link can be one of the excluded files.
bool IsExcluded(const WalkEntry& entry, std::span<const std::filesystem::path> excluded) {
  std::error_code error;
  for (const std::filesystem::path& file : excluded) {
    if (!entry.link && entry.path.filename() != file.filename()) continue;
    if (std::filesystem::equivalent(entry.path, file, error)) return true;
  }
  return false;
}

}  // namespace

bool HasFileExtension(std::string_view name, std::string_view wanted) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || !IsValidUtf8(extension)) return false;
  return ToUnicodeLower(extension) == ToUnicodeLower(wanted);
}

namespace {

// A file's bytes counted on their way into the archive.
class MeteredSource : public ByteSource {
 public:
  MeteredSource(ByteSource& source, ProgressMeter& meter) : source_(source), meter_(meter) {}
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    auto count = source_.Read(buffer, size);
    if (count.ok() && *count > 0) meter_.AddBytes(*count);
    return count;
  }

 private:
  ByteSource& source_;
  ProgressMeter& meter_;
};

// Says which file could not be read: the system's text alone does not.
Error CannotRead(const std::filesystem::path& path, const Error& error) {
  return error.Prefixed(std::string(kCannotReadFileText) + ReplaceInvalidUtf8(PathToUtf8(path)) +
                        ": ");
}

// A file's bytes whose read failures name the file.
class NamedSource : public ByteSource {
 public:
  NamedSource(ByteSource& source, const std::filesystem::path& path)
      : source_(source), path_(path) {}
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    auto count = source_.Read(buffer, size);
    if (!count.ok()) return CannotRead(path_, count.error());
    return count;
  }

 private:
  ByteSource& source_;
  const std::filesystem::path& path_;
};

}  // namespace

Status ListCollectedFiles(FileSystem& file_system, const std::filesystem::path& source,
                          std::string_view prefix, std::string_view extension,
                          std::span<const std::filesystem::path> excluded, bool with_sizes,
                          std::vector<CollectedFile>& files) {
  if (file_system.KindOf(source) != EntryKind::kFolder) return Status::Ok();
  if (PathHasBuiltInComponent(source)) return Status::Ok();
  // Where the relative part of an entry's path starts, however `source` ends.
  const std::size_t relative_start = GenericPathToUtf8(source / "x").size() - 1;

  Status status;
  const auto unlisted = WalkFolderTree(file_system, source, [&](const WalkEntry& entry) {
    if (!status.ok()) return false;
    const std::string name = PathToUtf8(entry.path.filename());
    if (IsBuiltInExtensionName(name)) return false;
    // Windows drops a name's trailing dots and blanks when it opens it, so
    // such a file (made on another system, or through a "\\?\" path) is
    // never read there, and a restore would give it another name: the backup
    // stops and names it rather than leave it out.
    if (name.ends_with('.') || name.ends_with(' ')) {
      status = Error{std::string(kTrailingDotNameText) +
                     ReplaceInvalidUtf8(PathToUtf8(entry.path))};
      return false;
    }
    if (!entry.is_file()) return true;  // folders are walked into
    if (!extension.empty() && !HasFileExtension(name, extension)) return false;
    if (IsExcluded(entry, excluded)) return false;

    // A "\\" inside a name would be a separator in the archive, and a name
    // that is not UTF-8 could only be stored altered: either could turn into
    // "..", a folder or another file's name when restored. (Windows writes
    // "\\" between the folders, which the generic form turns into "/"; a
    // Windows name holding half a UTF-16 pair comes out with U+FFFD instead,
    // and does not come back from it.)
    const std::string path_text = GenericPathToUtf8(entry.path);
    const std::string_view relative = std::string_view(path_text).substr(relative_start);
    if (relative.find('\\') != std::string_view::npos || !IsValidUtf8(relative) ||
        (relative.find("\xEF\xBF\xBD") != std::string_view::npos &&
         PathFromUtf8(path_text) != entry.path)) {
      status = Error{std::string(kUnfaithfulNameText) + ReplaceInvalidUtf8(path_text)};
      return false;
    }
    files.push_back({entry.path, std::string(prefix) + "/" + std::string(relative),
                     with_sizes ? entry.size : 0});
    return false;
  });
  if (!status.ok()) return status;
  // The source folder itself is the walk's first entry: one the user may
  // not read is left out like any other, and one gone since it was seen
  // holds nothing.
  if (unlisted && !(unlisted->folder == source && unlisted->skippable())) {
    return Error{std::string(kUnlistedFolderText) + ReplaceInvalidUtf8(PathToUtf8(unlisted->folder)) +
                 ": " + unlisted->reason};
  }
  return Status::Ok();
}

Status AddCollectedFiles(ZipWriter& writer, FileSystem& file_system,
                         std::span<const CollectedFile> files, ProgressMeter* meter) {
  for (const CollectedFile& collected : files) {
    auto file = file_system.OpenForReading(collected.path);
    if (!file.ok()) return CannotRead(collected.path, file.error());
    NamedSource named(**file, collected.path);
    if (meter == nullptr || !meter->watched()) {
      if (Status added = writer.AddEntry(collected.entry_name, named); !added.ok()) return added;
      continue;
    }
    MeteredSource metered(named, *meter);
    if (Status added = writer.AddEntry(collected.entry_name, metered); !added.ok()) return added;
    meter->AddEntry();
  }
  return Status::Ok();
}

}  // namespace tidewell
