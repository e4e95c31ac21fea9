// Commands of the settings' restore history and the restore screens' undo:
// what each restore (or undo) replaced, kept per version so it can be put
// back, and how many entries are kept.
#include "environment/sketchup_locations.h"
#include "environment/sketchup_process.h"
#include "restore/environment_restore.h"
#include "restore/restore_history.h"
#include "restore/restore_session.h"
#include "shell/command_table.h"

namespace tidewell {
namespace {

// The setting lies beside every version's local folder; any version's
// folder finds it.
Result<std::filesystem::path> AnyLocalFolder(const SketchUpLocations& locations,
                                             const std::vector<std::string>& versions) {
  // Must come first: front() on an empty vector is undefined.
  if (versions.empty()) return Error{"没有找到已安装的 SketchUp", ErrorKind::kNotFound};
  const auto local = locations.LocalDataFolder(versions.front());
  if (!local) return Error{"无法定位 SU Local 目录"};
  return *local;
}

// {"keep": N, "versions": [{"version", "bytes", "entries": [...]}]}, the
// entries newest first as HistoryEntryJson gives them.
Result<Json> ListRestoreHistoryCommand(const CommandArguments&, CommandContext& context) {
  // Detection and listing work from this one value, so both look at the same folders.
  const SketchUpLocations locations = context.Locations();
  auto versions = DetectSketchUpVersions(locations);
  if (!versions.ok()) return versions.error();
  auto histories = ListVersionHistories(*versions, locations, *context.file_system);
  if (!histories.ok()) return histories.error();
  Json listed = Json::array();
  for (const VersionHistory& history : *histories) {
    Json entries = Json::array();
    for (const HistoryEntry& entry : history.entries) entries.push_back(HistoryEntryJson(entry));
    listed.push_back(
        {{"version", history.version}, {"bytes", history.bytes}, {"entries", std::move(entries)}});
  }
  // A missing local folder does not fail the listing: with no version installed, the page gets an
  // empty versions array and the default number to keep.
  auto local = AnyLocalFolder(locations, *versions);
  const int keep =
      local.ok() ? HistoryEntriesToKeep(*context.file_system, *local) : kDefaultHistoryPerVersion;
  return Json{{"keep", keep}, {"versions", std::move(listed)}};
}

Result<Json> SetRestoreHistoryKeepCommand(const CommandArguments& arguments,
                                          CommandContext& context) {
  // Negative and fractional numbers are already refused when the arguments are decoded, so only
  // the upper bound is left to check.
  const std::uint64_t keep = arguments.Count("keep");
  // Compared at full 64-bit width, before the cast to int below. Cast first, 4294967296 would
  // typically become 0 and pass as a valid setting.
  if (keep > static_cast<std::uint64_t>(kMaxHistoryPerVersion)) {
    return Error{"保留的恢复历史条数必须在 0 到 " + std::to_string(kMaxHistoryPerVersion) + " 之间",
                 ErrorKind::kRefused};
  }
  const SketchUpLocations locations = context.Locations();
  auto versions = DetectSketchUpVersions(locations);
  if (!versions.ok()) return versions.error();
  auto local = AnyLocalFolder(locations, *versions);
  if (!local.ok()) return local.error();
  Status set = SetHistoryEntriesToKeep(*context.file_system, *local, static_cast<int>(keep));
  if (!set.ok()) return set.error();
  // Answers the number now in force, so the page can show it without listing again.
  return Json(keep);
}

// What the session must still delete goes once the page has its answer.
void DeleteAfterTheAnswer(CommandContext& context, const SketchUpLocations& locations,
                          const std::string& version) {
  // Without a local folder there is nothing to clean, and after_answer stays as it was.
  if (const auto local = locations.LocalDataFolder(version)) {
    // The closure runs after this function and its caller have returned, so it owns a copy of the
    // path and captures no reference to locations. The file system is held as a pointer and must
    // outlive the answer. The result of the deletion is dropped, as the page already has its
    // answer by then.
    context.after_answer = [file_system = context.file_system, local = *local] {
      (void)DeleteLeftBehind(*file_system, local);
    };
  }
}

// Never while SketchUp runs, as a restore; a folder a program holds is
// marked for the page, as a restore's.
Result<Json> UndoRestoreCommand(const CommandArguments& arguments, CommandContext& context) {
  const SketchUpLocations locations = context.Locations();
  const HistoryEntryRequest request{arguments.String("suVersion"), arguments.String("entry"), true};
  // Asked before ExecuteUndo touches a file. When SketchUp runs, or when that cannot be
  // determined, the command ends here without scheduling a deletion.
  auto running = IsSketchUpRunning(locations, *context.process_runner);
  if (!running.ok()) return running.error();
  if (*running) return Error{kSketchUpRunning, ErrorKind::kBusy};
  auto answer = ExecuteUndo(request, locations, *context.file_system);
  // Scheduled before the answer is looked at, so a failed undo has its leftovers deleted too.
  DeleteAfterTheAnswer(context, locations, request.version);
  // Has to precede the general error return below, which would send the same error without the
  // mark.
  if (!answer.ok() && answer.kind() == ErrorKind::kLocked) {
    return answer.error().Prefixed("[LOCK_ERROR]");
  }
  if (!answer.ok()) return answer.error();
  return Json(*answer);
}

Result<Json> DeleteRestoreHistoryEntryCommand(const CommandArguments& arguments,
                                              CommandContext& context) {
  const SketchUpLocations locations = context.Locations();
  const HistoryEntryRequest request{arguments.String("suVersion"), arguments.String("entry"), true};
  // An empty entry is refused before the history is touched, so a deletion always names its entry.
  if (request.entry.empty()) return Error{"没有指定要删除的恢复历史", ErrorKind::kRefused};
  auto answer = DeleteHistoryEntry(request, locations, *context.file_system);
  // As in the undo, scheduled for success and failure alike.
  DeleteAfterTheAnswer(context, locations, request.version);
  if (!answer.ok()) return answer.error();
  return Json(*answer);
}

}  // namespace

std::vector<Command> HistoryCommands() {
  // Shared by undo and deletion, whose handlers both read exactly these two names.
  const std::vector<ArgumentSyntax> entry = {{"suVersion", ArgumentType::kString},
                                             {"entry", ArgumentType::kString}};
  return {
      {"list_restore_history", {}, CommandThread::kBackground, ListRestoreHistoryCommand},
      {"set_restore_history_keep",
       {{"keep", ArgumentType::kCount}},
       CommandThread::kWindow,
       SetRestoreHistoryKeepCommand},
      {"undo_restore", entry, CommandThread::kBackground, UndoRestoreCommand},
      {"delete_restore_history_entry", entry, CommandThread::kBackground,
       DeleteRestoreHistoryEntryCommand},
  };
}

}  // namespace tidewell
