// Commands about the program itself: its command line and its version.
#include "base/app_config.h"
#include "shell/command_table.h"

namespace tidewell {
namespace {

Result<Json> GetCliArgs(const CommandArguments&, CommandContext& context) {
  return Json(context.command_line);
}

Result<Json> GetAppVersion(const CommandArguments&, CommandContext&) {
  return Json(std::string(app_config::kVersion));
}

}  // namespace

std::vector<Command> AppCommands() {
  return {
      {"get_cli_args", {}, CommandThread::kWindow, GetCliArgs},
      {"get_app_version", {}, CommandThread::kWindow, GetAppVersion},
  };
}

}  // namespace tidewell
