// Commands of the self-update: the check for a newer version and its
// installation, which ends the program on success.
#include "base/app_config.h"
#include "platform/private_temp_dir.h"
#include "shell/command_table.h"
#include "update/update_check.h"
#include "update/program_file.h"
#include "update/update_installation.h"
#include "update/window_program.h"

namespace tidewell {
namespace {

Result<Json> CheckUpdate(const CommandArguments&, CommandContext& context) {
  return CheckForUpdate(*context.process_runner, *context.file_system, context.vendor_base_url,
                        app_config::kVersion);
}

// `onlineVersion` is required by the page's contract but not needed here.
// `sha256` is the digest check_update passed on with the download address.
Result<Json> ExecuteUpdate(const CommandArguments& arguments, CommandContext& context) {
  const auto program = WindowProgramPath();
  if (!program.ok()) return program.error();
  const auto temp_dir = PrivateTempDir();
  if (!temp_dir.ok()) return temp_dir.error();
  const auto kind = ThisSystemsProgramKind();
  if (!kind.ok()) return kind.error();
  ProgramDownload download{arguments.String("downloadUrl"), std::nullopt};
  if (arguments.Has("sha256")) download.sha256 = arguments.String("sha256");
  const Status started = StartUpdate(*context.process_runner, *context.file_system, download,
                                     *kind, *program, *temp_dir);
  if (!started.ok()) return started.error();
  // The call is never answered: the updater needs the program gone.
  context.end_process(0);
  return Json(nullptr);  // reached only when a test's end_process returns
}

}  // namespace

std::vector<Command> UpdateCommands() {
  return {
      {"check_update", {}, CommandThread::kBackground, CheckUpdate},
      {"execute_update",
       {{"downloadUrl", ArgumentType::kString},
        {"onlineVersion", ArgumentType::kString},
        {"sha256", ArgumentType::kString, true}},
       CommandThread::kBackground,
       ExecuteUpdate},
  };
}

}  // namespace tidewell
