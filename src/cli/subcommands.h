// The subcommands of tidewell-cli besides `invoke`: each one's description
// (name, operands, options, help) and the function that runs it.
//
// They call the same core functions as the window's commands, with the same
// arguments the window passes, so an archive made or restored here is the
// one the window would make or restore.
#pragma once

#include <span>
#include <string>

#include "archive/backup_creation.h"
#include "base/result.h"
#include "cli/cli_output.h"
#include "cli/command_line.h"
#include "environment/environment_statistics.h"
#include "environment/extension_inventory.h"
#include "environment/sketchup_locations.h"
#include "restore/restore_plan.h"
#include "restore/restore_request.h"

namespace tidewell::cli {

struct Subcommand {
  SubcommandSyntax syntax;
  // Answers the exit status.
  int (*run)(const ParsedCommandLine& command_line, const CliOutput& output);
};

std::span<const Subcommand> AllSubcommands();

// The parts of --parts ("plugins,shortcuts,env", in any order and number);
// all three when the option is absent. A usage error otherwise.
Result<PartSelection> ReadParts(const ParsedCommandLine& command_line);

inline constexpr char kOnlyWithExcept[] = "--only 与 --except 不能同时使用";
// What `--only NAME` or `--except NAME` (each repeatable) choose among the
// archive's Plugins, Templates and Styles items, put into `request`; nothing
// when neither is given. A failure names what could not be read or an
// unknown name. Callers refuse both options at once (kOnlyWithExcept) first.
Status ChooseItemsFromCommandLine(const ParsedCommandLine& command_line, RestoreRequest& request);

// Fails unless `version` is one DetectSketchUpVersions finds: the window
// only ever offers those.
Status CheckInstalledVersion(const SketchUpLocations& locations, const std::string& version);
// The same for a restore's target, which may also be a version installed but
// never started (DetectRestoreTargets), as in the window's restore screen.
Status CheckRestoreTarget(const SketchUpLocations& locations, const std::string& version);

// A backup of the parts of `version` as the window asks for one: the counts
// of the environment statistics filled in, this program's version as the
// creator's, no compression, no description.
Result<BackupRequest> WindowLikeBackup(const SketchUpLocations& locations,
                                       const std::string& version, const PartSelection& parts);

// The description of each group, defined beside its functions.
Subcommand VersionsSubcommand();
Subcommand BackupSubcommand();
Subcommand InspectSubcommand();
Subcommand VerifySubcommand();
Subcommand RestoreSubcommand();
Subcommand CheckSubcommand();

// Reports a failure and answers `status` (a usage error as such).
int FailWith(const CliOutput& output, int status, std::string_view message);

// Whether each extension of the archive can load in SketchUp `version`, in
// text, and as the JSON list answered; says when the archive comes from a
// newer SketchUp.
Json PrintCompatibility(const std::filesystem::path& archive, const std::string& version,
                        const CliOutput& output);

// The extensions of the user's own in `plugins` (not in the archive) whose
// files the differences remove.
std::vector<ExtensionItem> RemovedOwnExtensions(const RestorePlan& differences,
                                                const std::filesystem::path& plugins,
                                                const std::filesystem::path& archive);
// The differences (PlanDifferences), short in text and whole as the JSON
// answered, the extensions of `own` named as removed.
Json PrintDifferences(const RestorePlan& differences, const std::vector<ExtensionItem>& own,
                      const CliOutput& output);

// The texts of a restore, which undo shares.
inline constexpr char kRestoreFailed[] = "部署过程中发生错误，已自动触发安全回滚。\n\n详情: ";
inline constexpr char kLockAdvice[] =
    "\n\n恢复引擎尝试隔离旧数据时遭到系统拒绝。这通常是因为 SketchUp 关闭后，某些底层依赖"
    "（如 .so/.dll 文件）仍未被系统彻底释放。建议重启电脑，不要打开任何 SketchUp "
    "程序，直接重新进行恢复。";

Subcommand HistorySubcommand();
Subcommand UndoSubcommand();

// The text sizes are shown in ("512 B", "1.5 KiB", "3.2 MiB").
std::string SizeText(std::uint64_t bytes);
// A path for people: invalid UTF-8 replaced.
std::string PathText(const std::filesystem::path& path);

}  // namespace tidewell::cli
