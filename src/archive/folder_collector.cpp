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
bool IsExcluded(const std::filesystem::directory_entry& entry,
                std::span<const std::filesystem::path> excluded) {
  std::error_code error;
  const bool link = entry.is_symlink(error);
  for (const std::filesystem::path& file : excluded) {
    if (!link && entry.path().filename() != file.filename()) continue;
    if (std::filesystem::equivalent(entry.path(), file, error)) return true;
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

}  // namespace

Status ListCollectedFiles(const std::filesystem::path& source, std::string_view prefix,
                          std::string_view extension,
                          std::span<const std::filesystem::path> excluded, bool with_sizes,
                          std::vector<CollectedFile>& files) {
  std::error_code error;
  if (!std::filesystem::exists(source, error)) return Status::Ok();
  if (PathHasBuiltInComponent(source)) return Status::Ok();
  // Where the relative part of an entry's path starts, however `source` ends.
  const std::size_t relative_start = GenericPathToUtf8(source / "x").size() - 1;

  Status status;
  WalkFolderTree(source, [&](const std::filesystem::directory_entry& entry) {
    if (!status.ok()) return false;
    const std::string name = PathToUtf8(entry.path().filename());
    if (IsBuiltInExtensionName(name)) return false;
    std::error_code error;
    if (!entry.is_regular_file(error)) return true;  // folders are walked into
    if (!extension.empty() && !HasFileExtension(name, extension)) return false;
    if (IsExcluded(entry, excluded)) return false;

    // A "\\" inside a name would be a separator in the archive, and a name
    // that is not UTF-8 could only be stored altered: either could turn into
    // "..", a folder or another file's name when restored. (Windows writes
    // "\\" between the folders, which the generic form turns into "/"; a
    // Windows name holding half a UTF-16 pair comes out with U+FFFD instead,
    // and does not come back from it.)
    const std::string path_text = GenericPathToUtf8(entry.path());
    const std::string_view relative = std::string_view(path_text).substr(relative_start);
    if (relative.find('\\') != std::string_view::npos || !IsValidUtf8(relative) ||
        (relative.find("\xEF\xBF\xBD") != std::string_view::npos &&
         PathFromUtf8(path_text) != entry.path())) {
      status = Error{std::string(kUnfaithfulNameText) + ReplaceInvalidUtf8(path_text)};
      return false;
    }
    std::uint64_t size = 0;
    if (with_sizes) {
      const std::uintmax_t found = entry.file_size(error);
      if (!error) size = found;
    }
    files.push_back({entry.path(), std::string(prefix) + "/" + std::string(relative), size});
    return false;
  });
  return status;
}

Status AddCollectedFiles(ZipWriter& writer, FileSystem& file_system,
                         std::span<const CollectedFile> files, ProgressMeter* meter) {
  for (const CollectedFile& collected : files) {
    auto file = file_system.OpenForReading(collected.path);
    if (!file.ok()) return file.error();
    if (meter == nullptr || !meter->watched()) {
      if (Status added = writer.AddEntry(collected.entry_name, **file); !added.ok()) return added;
      continue;
    }
    MeteredSource metered(**file, *meter);
    if (Status added = writer.AddEntry(collected.entry_name, metered); !added.ok()) return added;
    meter->AddEntry();
  }
  return Status::Ok();
}

}  // namespace tidewell
