// Commands about the SketchUp environment on this machine: installed versions,
// statistics, the Wine prefix worked on, the running SketchUp, and revealing a
// file.
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "environment/environment_statistics.h"
#include "environment/sketchup_locations.h"
#include "environment/sketchup_process.h"
#include "platform/file_manager.h"
#include "shell/command_table.h"

namespace tidewell {
namespace {

// A failed detection is handed on as the command's error; finding no version is not turned into an
// error here.
Result<Json> DetectSuVersions(const CommandArguments&, CommandContext& context) {
  auto versions = DetectSketchUpVersions(context.Locations());
  if (!versions.ok()) return versions.error();
  return Json(*versions);
}

// The restore screen's choice: also versions installed but never started.
Result<Json> DetectRestoreTargetsCommand(const CommandArguments&, CommandContext& context) {
  auto versions = DetectRestoreTargets(context.Locations());
  if (!versions.ok()) return versions.error();
  return Json(*versions);
}

// Reads its switches from kPartSwitches, the same table PartArguments declares them from. Each
// Bool() read here therefore has a declared argument behind it, already checked for presence and
// type before the handler runs.
Result<Json> CalculateEnvSize(const CommandArguments& arguments, CommandContext& context) {
  PartSelection selection;
  for (const PartSwitch& part : kPartSwitches) {
    selection.Set(part.part, arguments.Bool(part.backup_argument));
  }
  auto statistics = CalculateEnvironmentStatistics(context.Locations(),
                                                   arguments.String("suVersion"), selection);
  if (!statistics.ok()) return statistics.error();
  return statistics->ToJson();
}

// The Wine prefix the commands work on, or null outside Wine.
Result<Json> GetWinePrefix(const CommandArguments&, CommandContext& context) {
  // Kept in a local so that the pointer from wine_prefix() is used while the object it was asked
  // from still lives.
  const SketchUpLocations locations = context.Locations();
  if (locations.wine_prefix() == nullptr) return Json(nullptr);
  // A folder name on Linux may hold bytes that are not UTF-8, which a JSON string cannot carry.
  // Such bytes are replaced, so the text is then no longer the exact path.
  return Json(ReplaceInvalidUtf8(PathToUtf8(locations.wine_prefix()->root())));
}

Result<Json> CheckSuRunning(const CommandArguments&, CommandContext& context) {
  auto running = IsSketchUpRunning(context.Locations(), *context.process_runner);
  if (!running.ok()) return running.error();
  return Json(*running);
}

// Success has nothing to report and is answered with null. On failure only the message is carried
// into the new Error.
Result<Json> KillSuProcess(const CommandArguments&, CommandContext& context) {
  Status ended = EndSketchUp(context.Locations(), *context.process_runner);
  if (!ended.ok()) return Error{ended.message()};
  return Json(nullptr);
}

// The path is declared as kPath, so one holding a NUL byte is refused before this runs.
Result<Json> ShowInFolder(const CommandArguments& arguments, CommandContext& context) {
  Status started = RevealInFileManager(PathFromUtf8(arguments.String("path")), *context.process_runner);
  if (!started.ok()) return Error{started.message()};
  return Json(nullptr);
}

// The version, then a switch for each part.
std::vector<ArgumentSyntax> PartArguments(std::string_view PartSwitch::*name) {
  // name is a pointer to a member and chooses which of a part's argument names is declared. With
  // &PartSwitch::backup_argument the list becomes suVersion followed by the backup switches, in
  // table order.
  std::vector<ArgumentSyntax> arguments = {{"suVersion", ArgumentType::kString}};
  for (const PartSwitch& part : kPartSwitches) arguments.push_back({part.*name, ArgumentType::kBool});
  return arguments;
}

}  // namespace

// The names declared here must match those the handlers read. A command moved to kBackground must
// also enter the set that the command table's test compares with.
std::vector<Command> EnvironmentCommands() {
  return {
      {"detect_su_versions", {}, CommandThread::kWindow, DetectSuVersions},
      {"detect_restore_targets", {}, CommandThread::kWindow, DetectRestoreTargetsCommand},
      {"calculate_env_size", PartArguments(&PartSwitch::backup_argument), CommandThread::kWindow,
       CalculateEnvSize},
      {"show_in_folder", {{"path", ArgumentType::kPath}}, CommandThread::kWindow, ShowInFolder},
      {"get_wine_prefix", {}, CommandThread::kWindow, GetWinePrefix},
      {"check_su_running", {}, CommandThread::kWindow, CheckSuRunning},
      {"kill_su_process", {}, CommandThread::kWindow, KillSuProcess},
  };
}

}  // namespace tidewell
