#include "archive/backup_output.h"

#include <system_error>

#include "base/path_text.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

constexpr std::string_view kTemporaryPrefix = ".qvl-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;
constexpr std::chrono::seconds kFreshTemporaryAge{10};

Error SystemError(std::errc code) { return Error{SystemErrorText(std::make_error_code(code))}; }

bool IsWriteProtected(std::filesystem::perms permissions) {
  using std::filesystem::perms;
  return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) ==
         perms::none;
}

}  // namespace

Result<std::filesystem::path> ResolveOutputPath(const std::string& output_path) {
  std::filesystem::path target = PathFromUtf8(output_path);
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
  const auto fresh_since = std::chrono::system_clock::now() - kFreshTemporaryAge;
  std::error_code error;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
  for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    std::error_code status_error;
    if (!IsTemporaryArchiveName(PathToUtf8(path.filename())) || !it->is_regular_file(status_error) ||
        it->is_symlink(status_error)) {
      continue;
    }
    const auto changed = std::filesystem::last_write_time(path, status_error);
    if (status_error || std::chrono::file_clock::to_sys(changed) > fresh_since) {
      continue;
    }
    // Held by a running backup: a null lock. Removed while we hold it.
    auto lock = file_system.Lock(path);
    if (lock.ok() && *lock != nullptr) (void)file_system.RemoveFile(path);
  }
}

}  // namespace tidewell
