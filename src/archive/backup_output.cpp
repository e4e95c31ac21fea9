#include "archive/backup_output.h"

#include <system_error>

#include "base/path_text.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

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

}  // namespace tidewell
