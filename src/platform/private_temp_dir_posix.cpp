/*
 * Returns the runtime folder as it stands when it belongs to this user; otherwise creates the
 * per-user folder, or takes an existing one, and puts both through the same check.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment_variables.h"
#include "platform/private_temp_dir.h"
#include "platform/system_error.h"

namespace tidewell {

Result<std::filesystem::path> PrivateTempDir() {
  if (auto runtime = GetEnvironmentVariable("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
    struct stat info;
    if (::stat(runtime->c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid()) {
      return std::filesystem::path(*runtime);
    }
  }
  std::string base = "/tmp";
  if (auto tmpdir = GetEnvironmentVariable("TMPDIR"); tmpdir && !tmpdir->empty()) base = *tmpdir;
  const std::filesystem::path folder =
      std::filesystem::path(base) / ("tidewell-" + std::to_string(::geteuid()));

  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error{SystemErrorText(errno)};
  }
  struct stat info;
  // lstat does not follow links, so a symlink under this name fails the S_ISDIR test instead of
  // passing for its target.
  if (::lstat(folder.c_str(), &info) != 0) return Error{SystemErrorText(errno)};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return Error{folder.string() + " is not a private folder of this user"};
  }
  return folder;
}

}  // namespace tidewell
