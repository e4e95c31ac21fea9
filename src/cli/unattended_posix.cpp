// The run log's line written with O_APPEND: the system puts each write at the
// file's end as one piece, so lines of runs that append at once never mix.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "cli/unattended.h"
#include "platform/system_error.h"

namespace tidewell::cli {

std::string MachineName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string UserName() {
  if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
  return std::to_string(::geteuid());
}

Status AppendWhole(const std::filesystem::path& file, std::string_view line) {
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return Error{"无法打开日志 " + file.string() + ": " + SystemErrorText(errno)};
  const ssize_t written = ::write(descriptor, line.data(), line.size());
  const int write_error = errno;
  const bool closed = ::close(descriptor) == 0;
  if (written != static_cast<ssize_t>(line.size())) {
    return Error{"写入日志 " + file.string() + " 失败" +
                 (written < 0 ? ": " + SystemErrorText(write_error) : std::string())};
  }
  if (!closed) return Error{"写入日志 " + file.string() + " 失败: " + SystemErrorText(errno)};
  return Status::Ok();
}

}  // namespace tidewell::cli
