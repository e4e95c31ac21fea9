// The current user's desktop on Linux: the XDG base folders and the
// freedesktop file-type registry.
#include "base/unicode_text.h"
#include "integration/file_type_registry.h"
#include "integration/freedesktop_file_types.h"
#include "platform/environment_variables.h"

namespace tidewell {
namespace {

// $<variable> when it is an absolute path, otherwise $HOME/<fallback>; the
// base-directory rules say a relative value is to be ignored.
std::optional<std::filesystem::path> XdgFolder(std::string_view variable,
                                               std::string_view fallback) {
  auto usable = [](const std::optional<std::string>& value) {
    return value && !value->empty() && value->front() == '/' && IsValidUtf8(*value);
  };
  if (const auto value = GetEnvironmentVariable(variable); usable(value)) {
    return std::filesystem::path(*value);
  }
  if (const auto home = GetEnvironmentVariable("HOME"); usable(home)) {
    return std::filesystem::path(*home) / fallback;
  }
  return std::nullopt;
}

}  // namespace

Result<UserDesktop> CurrentUserDesktop(FileSystem& file_system, ProcessRunner& runner) {
  const auto data_home = XdgFolder("XDG_DATA_HOME", ".local/share");
  const auto config_home = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (!data_home || !config_home) return Error{"无法获取系统 LOCALAPPDATA 目录"};
  return UserDesktop{
      *data_home, std::make_unique<FreedesktopFileTypes>(XdgUserFolders{*data_home, *config_home},
                                                         file_system, runner)};
}

}  // namespace tidewell
