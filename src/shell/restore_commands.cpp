// Commands of the restore screen: inspecting an archive and the extensions it
// carries, restoring it, and finishing restores that were interrupted (the
// window calls recover_interrupted_restores once at start and shows a
// non-empty answer).
#include "environment/sketchup_locations.h"
#include "base/path_text.h"
#include "environment/ruby_compatibility.h"
#include "restore/archive_inspection.h"
#include "restore/environment_restore.h"
#include "restore/item_choice.h"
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
  auto listed = ListArchiveItems(*context.file_system, archive);
  if (!listed.ok()) return listed.error();
  Json extensions = Json::array();
  // The items of the other trees (templates, styles), for the user's choice.
  Json other_items = Json::array();
  for (const ArchiveItem& item : *listed) {
    if (!item.extension) {
      other_items.push_back({{"tree", item.tree}, {"name", item.name}});
      continue;
    }
    Json shown = ExtensionItemJson(*item.extension);
    if (!target.empty()) {
      const Compatibility verdict = CompatibilityOf(*item.extension, target);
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
              {"items", std::move(other_items)},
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
  // Trees restored in part: the items the user left ticked in the list.
  if (arguments.Has("chosenItems")) {
    request.chosen_items = arguments.NameLists("chosenItems");
    const CarriedParts& carried = BuiltInCarriedParts();
    for (const auto& chosen : request.chosen_items) {
      const std::string& tree = chosen.first;
      if (std::none_of(carried.trees.begin(), carried.trees.end(),
                       [&](const CarriedTree& known) { return known.prefix == tree; })) {
        return Error{"命令 execute_restore 的参数 chosenItems 类型错误: 没有 " + tree + " 这一类内容"};
      }
    }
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
  // {"Plugins": ["name", …], …}: those trees restored in part.
  arguments.push_back({"chosenItems", ArgumentType::kNameLists, true});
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
