/*
 * Decides which file a backup may replace, or returns the error that explains the refusal. The
 * path is resolved through a link first, so the later checks judge the file that would really be
 * replaced; nothing is created or changed here.
 */
#include "archive/backup_output.h"

#include <system_error>

#include "base/path_text.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

Error SystemError(std::errc code) { return Error{SystemErrorText(std::make_error_code(code))}; }

// True only when no class of user has a write bit: 0444 counts as protected, 0644 does not.
bool IsWriteProtected(std::filesystem::perms permissions) {
  using std::filesystem::perms;
  return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) ==
         perms::none;
}

}  // namespace

Result<std::filesystem::path> ResolveOutputPath(FileSystem& file_system,
                                                const std::string& output_path) {
  std::filesystem::path target = PathFromUtf8(output_path);
  if (target.empty()) return SystemError(std::errc::no_such_file_or_directory);
  std::error_code error;
  if (std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    // If resolving fails, the path stays as given and the checks below still apply.
    if (!error) target = resolved;
  }
  // A path ending in a separator names a folder, even one that does not exist yet.
  if (!target.has_filename()) return SystemError(std::errc::is_a_directory);
  const EntryKind kind = file_system.KindOf(target, LinkHandling::kFollow);
  if (kind == EntryKind::kMissing) return target;
  if (kind == EntryKind::kFolder) return SystemError(std::errc::is_a_directory);
  if (kind != EntryKind::kFile) return Error{kNotRegularFileText};
  if (IsWriteProtected(std::filesystem::status(target, error).permissions())) {
    return SystemError(std::errc::permission_denied);
  }
  return target;
}

}  // namespace tidewell
