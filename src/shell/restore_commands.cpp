// Commands of the restore screen: inspecting an archive and restoring it,
// and finishing restores that were interrupted (the window calls
// recover_interrupted_restores once at start and shows a non-empty answer).
#include "environment/sketchup_locations.h"
#include "base/path_text.h"
#include "restore/archive_inspection.h"
#include "restore/environment_restore.h"
#include "restore/restore_session.h"
#include "shell/command_table.h"

namespace tidewell {
namespace {

Result<Json> ReadBackupInfoCommand(const CommandArguments& arguments, CommandContext& context) {
  return ReadBackupInfo(*context.file_system, PathFromUtf8(arguments.String("filePath")));
}

Result<Json> ExecuteRestoreCommand(const CommandArguments& arguments, CommandContext& context) {
  RestoreRequest request{PathFromUtf8(arguments.String("filePath")),
                         arguments.String("suVersion"),
                         {},
                         context.progress};
  for (const PartSwitch& part : kPartSwitches) {
    request.parts.Set(part.part, arguments.Bool(part.restore_argument));
  }
  request.delete_after_answer = true;
  RestoreServices services{*context.file_system, *context.process_runner, context.vendor_base_url};
  const SketchUpLocations locations = context.Locations();
  auto answer = ExecuteRestore(request, locations, services);
  // What the restore must still delete goes once the page has its answer; a
  // window closed first leaves it to the journal and the next start.
  if (const auto local = locations.LocalDataFolder(request.version)) {
    context.after_answer = [file_system = context.file_system, local = *local] {
      (void)DeleteLeftBehind(*file_system, local);
    };
  }
  // The marker has the page explain that a program holds a file in the
  // folder that could not be moved aside.
  if (!answer.ok() && answer.kind() == ErrorKind::kLocked) {
    return answer.error().Prefixed("[LOCK_ERROR]");
  }
  if (!answer.ok()) return answer.error();
  return Json(*answer);
}

Result<Json> RecoverInterruptedRestoresCommand(const CommandArguments&, CommandContext& context) {
  return Json(RecoverInterruptedRestores(*context.file_system, context.Locations()));
}

// The archive, the version, then a switch for each part.
std::vector<ArgumentSyntax> RestoreArguments() {
  std::vector<ArgumentSyntax> arguments = {{"filePath", ArgumentType::kPath},
                                           {"suVersion", ArgumentType::kString}};
  for (const PartSwitch& part : kPartSwitches) {
    arguments.push_back({part.restore_argument, ArgumentType::kBool});
  }
  return arguments;
}

}  // namespace

std::vector<Command> RestoreCommands() {
  return {
      {"read_backup_info",
       {{"filePath", ArgumentType::kPath}},
       CommandThread::kWindow,
       ReadBackupInfoCommand},
      {"execute_restore", RestoreArguments(), CommandThread::kBackground, ExecuteRestoreCommand},
      {"recover_interrupted_restores", {}, CommandThread::kBackground,
       RecoverInterruptedRestoresCommand},
  };
}

}  // namespace tidewell
