// The backup command: one archive of a SketchUp version's environment.
#include <chrono>

#include "archive/backup_creation.h"
#include "environment/sketchup_locations.h"
#include "shell/command_table.h"

namespace tidewell {
namespace {

// Copies the arguments, by the keys BackupCommands declares, into one request and lets
// CreateBackup do the work, so a key renamed in one place must be renamed in the other. A failure
// goes back with CreateBackup's own error, a success as one fixed text.
Result<Json> CreateBackupCommand(const CommandArguments& arguments, CommandContext& context) {
  BackupRequest request;
  request.su_version = arguments.String("suVersion");
  for (const PartSwitch& part : kPartSwitches) {
    request.parts.Set(part.part, arguments.Bool(part.backup_argument));
  }
  request.description = arguments.String("desc");
  request.output_path = arguments.String("outputPath");
  request.creator_version = arguments.String("creatorVersion");
  request.use_compression = arguments.Bool("useCompression");
  request.plugins_count = arguments.Count("pluginsCount");
  request.shortcuts_count = arguments.Count("shortcutsCount");
  request.env_count = arguments.Count("envCount");
  // For a background call from the page this is that call's own PacedProgress, which posts its
  // reports to the window thread.
  request.progress = context.progress;
  Status created = CreateBackup(request, context.Locations(), *context.file_system,
                                std::chrono::system_clock::now());
  if (!created.ok()) return created.error();
  return Json(kBackupSucceeded);
}

}  // namespace

// Puts the switches of kPartSwitches between suVersion and desc, so a row added to that table is
// both declared here and read by CreateBackupCommand.
std::vector<Command> BackupCommands() {
  std::vector<ArgumentSyntax> arguments = {{"suVersion", ArgumentType::kString}};
  for (const PartSwitch& part : kPartSwitches) {
    arguments.push_back({part.backup_argument, ArgumentType::kBool});
  }
  arguments.insert(arguments.end(),
                   {{"desc", ArgumentType::kString},
        {"outputPath", ArgumentType::kPath},
        {"creatorVersion", ArgumentType::kString},
        {"useCompression", ArgumentType::kBool},
        {"pluginsCount", ArgumentType::kCount},
        {"shortcutsCount", ArgumentType::kCount},
        {"envCount", ArgumentType::kCount}});
  return {{"create_backup", std::move(arguments), CommandThread::kBackground, CreateBackupCommand}};
}

}  // namespace tidewell
