#include "archive/backup_output.h"

#include <cstdio>
#include <random>
#include <system_error>

#include "platform/system_error.h"

namespace tidewell {
namespace {

constexpr std::string_view kTemporaryPrefix = ".qvl-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;

Error SystemError(std::errc code) { return Error{SystemErrorText(std::make_error_code(code))}; }

bool IsWriteProtected(std::filesystem::perms permissions) {
  using std::filesystem::perms;
  return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) ==
         perms::none;
}

}  // namespace

Result<std::filesystem::path> ResolveOutputPath(const std::string& output_path) {
  std::filesystem::path target(output_path);
  if (target.empty()) return SystemError(std::errc::no_such_file_or_directory);
  std::error_code error;
  if (std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  if (!target.has_filename()) return SystemError(std::errc::is_a_directory);
  const std::filesystem::file_status status = std::filesystem::status(target, error);
  if (!std::filesystem::exists(status)) return target;
  if (std::filesystem::is_directory(status)) return SystemError(std::errc::is_a_directory);
  if (!std::filesystem::is_regular_file(status)) return Error{kNotRegularFileText};
  if (IsWriteProtected(status.permissions())) return SystemError(std::errc::permission_denied);
  return target;
}

Result<TemporaryArchiveFile> CreateTemporaryBeside(FileSystem& file_system,
                                                   const std::filesystem::path& target) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, ".qvl-%08x%08x.tmp", random(), random());
    std::filesystem::path path = target.parent_path() / name;
    auto file = file_system.CreateFile(path, /*exclusive=*/true);
    if (!file.ok()) {
      std::error_code error;
      if (attempt == 8 || !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return file.status();
      }
      continue;
    }
    TemporaryArchiveFile temporary{std::move(path), std::move(*file), {}};
    // Between creating and locking, another backup's clean-up may take the
    // new file for a stale one; then it is gone (or going), and a fresh name
    // is tried. Where the file system cannot lock, no clean-up can either.
    switch (temporary.lock.TryTake(temporary.path)) {
      case FileLock::Outcome::kTaken:
        if (temporary.lock.StillNames(temporary.path)) return temporary;
        break;
      case FileLock::Outcome::kUnavailable: {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(temporary.path, error))) {
          return temporary;
        }
        break;
      }
      case FileLock::Outcome::kHeldElsewhere:
        break;
    }
    if (attempt == 8) return SystemError(std::errc::resource_unavailable_try_again);
  }
}

bool IsTemporaryArchiveName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
    return false;
  }
  for (const char c : name.substr(kTemporaryPrefix.size(), kTemporaryDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void RemoveStaleTemporaries(FileSystem& file_system, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
  for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
    if (!IsTemporaryArchiveName(it->path().filename().native())) continue;
    FileLock lock;
    if (lock.TryTake(it->path()) == FileLock::Outcome::kTaken && lock.StillNames(it->path())) {
      (void)file_system.RemoveFile(it->path());
    }
  }
}

}  // namespace tidewell
