// Commands of the restore screen: inspecting an archive and the extensions it
// carries, restoring it, and finishing restores that were interrupted (the
// window calls recover_interrupted_restores once at start and shows a
// non-empty answer).
#include "environment/sketchup_locations.h"
#include "base/path_text.h"
#include "environment/ruby_compatibility.h"
#include "restore/archive_extensions.h"
#include "restore/archive_inspection.h"
#include "restore/environment_restore.h"
#include "restore/restore_session.h"
#include "shell/command_table.h"
#include "update/version_compare.h"

namespace tidewell {
namespace {

Result<Json> ReadBackupInfoCommand(const CommandArguments& arguments, CommandContext& context) {
  return ReadBackupInfo(*context.file_system, PathFromUtf8(arguments.String("filePath")));
}

// The archive's extensions, each with its verdict for the target version when
// one is given ("" before the user picked one), and whether the archive comes
// from a newer SketchUp than the target.
Result<Json> ReadArchiveExtensionsCommand(const CommandArguments& arguments,
                                          CommandContext& context) {
  const std::filesystem::path archive = PathFromUtf8(arguments.String("filePath"));
  const std::string& target = arguments.String("suVersion");
  auto items = ReadArchiveExtensions(*context.file_system, archive);
  if (!items.ok()) return items.error();
  Json extensions = Json::array();
  for (const ExtensionItem& item : *items) {
    Json shown = ExtensionItemJson(item);
    if (!target.empty()) {
      const Compatibility verdict = CompatibilityOf(item, target);
      shown["fit"] = FitKey(verdict.fit);
      shown["verdict"] = verdict.text;
    }
    extensions.push_back(std::move(shown));
  }
  std::string source;
  if (auto info = ReadBackupInfo(*context.file_system, archive); info.ok()) {
    const Json& data = (*info)["data"];
    const char* key = (*info)["engine"] == "v1" ? "sketchup_version" : "su_version";
    if (data.is_object() && data.contains(key) && data[key].is_string()) source = data[key];
  }
  const auto ruby = target.empty() ? std::nullopt : EmbeddedRubyOf(target);
  return Json{{"extensions", std::move(extensions)},
              {"newer_source", !target.empty() && !source.empty() && IsNewerVersion(source, target)
                                   ? Json(source) : Json(nullptr)},
              {"target_ruby", ruby ? Json(*ruby) : Json(nullptr)}};
}

Result<Json> ExecuteRestoreCommand(const CommandArguments& arguments, CommandContext& context) {
  RestoreRequest request{PathFromUtf8(arguments.String("filePath")),
                         arguments.String("suVersion"),
                         {},
                         context.progress};
  for (const PartSwitch& part : kPartSwitches) {
    request.parts.Set(part.part, arguments.Bool(part.restore_argument));
  }
  RestoreServices services{*context.file_system, *context.process_runner, context.vendor_base_url};
  auto answer = ExecuteRestore(request, context.Locations(), services);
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
      {"read_archive_extensions",
       {{"filePath", ArgumentType::kPath}, {"suVersion", ArgumentType::kString}},
       CommandThread::kBackground,
       ReadArchiveExtensionsCommand},
      {"execute_restore", RestoreArguments(), CommandThread::kBackground, ExecuteRestoreCommand},
      {"recover_interrupted_restores", {}, CommandThread::kBackground,
       RecoverInterruptedRestoresCommand},
  };
}

}  // namespace tidewell
