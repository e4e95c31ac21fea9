// `versions` and `backup`: what is installed, and archiving it.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "archive/backup_creation.h"
#include "base/path_text.h"
#include "cli/subcommands.h"
#include "environment/wine_prefix.h"

namespace tidewell::cli {
namespace {

// Lists the versions a restore can target and marks those that DetectSketchUpVersions also returns
// as started. Text lines and the JSON array are built in the same loop, so both show the same
// versions in the same order.
int RunVersions(const ParsedCommandLine&, const CliOutput& output) {
  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  auto versions = DetectRestoreTargets(locations);
  if (!versions.ok()) return output.Failure(versions.message());
  auto started = DetectSketchUpVersions(locations);
  if (!started.ok()) return output.Failure(started.message());
  const WinePrefix* prefix = locations.wine_prefix();
  // The source is the same for the whole run, so it is worked out once and repeated in each JSON
  // entry; it is null when no Wine prefix is in use.
  const Json wine_prefix = prefix == nullptr ? Json(nullptr) : Json(PathText(prefix->root()));

  Json list = Json::array();
  if (prefix != nullptr) {
    output.Line("数据来源: Wine 前缀 " + PathText(prefix->root()));
  } else {
    output.Line("数据来源: APPDATA " + PathText(*locations.roaming_base()) + "，LOCALAPPDATA " +
                (locations.local_base() ? PathText(*locations.local_base()) : "(未设置)"));
  }
  // Finding no version is not a failure: the JSON result is then an empty array and the exit
  // status is still success.
  if (versions->empty()) output.Line("没有找到已安装的 SketchUp 版本。");
  for (const std::string& version : *versions) {
    const auto roaming = locations.RoamingDataFolder(version);
    const auto local = locations.LocalDataFolder(version);
    const bool ever_started = std::find(started->begin(), started->end(), version) != started->end();
    output.Line("SketchUp " + version +
                (ever_started ? "" : "（已安装，尚未启动过：可以恢复到这里，还没有可备份的环境）") +
                "\n  Roaming: " + PathText(*roaming) + "\n  Local:   " + PathText(*local));
    list.push_back({{"version", version},
                    {"roaming", PathText(*roaming)},
                    {"local", PathText(*local)},
                    {"started", ever_started},
                    {"wine_prefix", wine_prefix}});
  }
  output.Result(list);
  return kExitSuccess;
}

// Checks the arguments, the target path and the installed version before it prepares a request, so
// a mistake there ends the command before CreateBackup is called. The request is then completed
// from the options, run, and reported as text and JSON.
int RunBackup(const ParsedCommandLine& command_line, const CliOutput& output) {
  auto parts = ReadParts(command_line);
  if (!parts.ok()) return output.UsageFailure(parts.message());
  // `Value` does not check that the option exists; this relies on `version` being in the required
  // list of BackupSubcommand.
  const std::string& version = command_line.Value("version");
  std::error_code error;
  // Made absolute so that the messages and the JSON result name the full path, whatever working
  // directory a relative operand was given in.
  const std::filesystem::path target =
      std::filesystem::absolute(PathFromUtf8(command_line.operands.front()), error);
  if (error) return output.Failure(error.message());
  // `symlink_status` does not follow links, so a link whose target is gone still counts as an
  // existing file and needs `--force`.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, error)) &&
      !command_line.Has("force")) {
    return output.Failure("文件已存在: " + PathText(target) + "（用 --force 覆盖）");
  }

  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  if (Status installed = CheckInstalledVersion(locations, version); !installed.ok()) {
    return output.Failure(installed.message());
  }
  auto prepared = WindowLikeBackup(locations, version, *parts);
  if (!prepared.ok()) return output.Failure(prepared.message());
  // A reference into `prepared`, which therefore has to live until the counts have been reported
  // below.
  BackupRequest& request = *prepared;
  // `Has` must come first, because `Value` on an absent option would dereference the map's end
  // iterator.
  request.description = command_line.Has("desc") ? command_line.Value("desc") : "";
  request.output_path = PathToUtf8(target);
  request.use_compression = command_line.Has("compress");
  auto bar = output.MakeProgressBar("备份");
  // The request only borrows the bar; `bar` keeps ownership and must outlive CreateBackup. It may
  // be null, hence the test before `Finish`.
  request.progress = bar.get();
  Status created =
      CreateBackup(request, locations, RealFileSystem(), std::chrono::system_clock::now());
  // Finished before the result is looked at, so the bar is closed on failure as well as on
  // success, ahead of any further message.
  if (bar) bar->Finish();
  if (!created.ok()) return output.Failure(created.message());

  output.Line(std::string(kBackupSucceeded) + " " + PathText(target));
  output.Line("插件 " + std::to_string(request.plugins_count) + " 个，快捷键 " +
              std::to_string(request.shortcuts_count) + " 个，模板/样式 " +
              std::to_string(request.env_count) + " 个");
  Json selected = Json::object();
  // Writes one boolean per known part, so parts left out of the backup appear as false instead of
  // being absent.
  for (const PartSwitch& part : kPartSwitches) selected[part.option_name] = parts->Has(part.part);
  output.Result({{"message", kBackupSucceeded},
                 {"output", PathText(target)},
                 {"version", version},
                 {"parts", std::move(selected)},
                 {"counts",
                  {{"plugins_count", request.plugins_count},
                   {"shortcuts_count", request.shortcuts_count},
                   {"env_count", request.env_count}}}});
  return kExitSuccess;
}

}  // namespace

// The empty operand text and the count 0 make any operand a usage error.
Subcommand VersionsSubcommand() {
  return {{"versions",
           "",
           0,
           "列出本机已安装的 SketchUp 版本，以及各自的数据文件夹（Wine 前缀）；"
           "已安装但尚未启动过的版本只能作为恢复目标。",
           {},
           {},
           ""},
          RunVersions};
}

// The handler relies on this table: one required operand lets it call `operands.front()`, and
// listing `version` as required lets it read that value without a test.
Subcommand BackupSubcommand() {
  return {{"backup",
           "OUT.qvl",
           1,
           "把一个 SketchUp 版本的环境备份到 .qvl 档案，与窗口中的\"创建备份\"相同。",
           {{"version", "V", "要备份的 SketchUp 版本（必需），如 2024"},
            {"parts", "LIST", "备份哪些部分: plugins,shortcuts,env（默认全部）"},
            {"compress", "", "压缩档案（默认只存储）"},
            {"desc", "TEXT", "档案的备注说明"},
            {"force", "", "覆盖已存在的 OUT.qvl"}},
           {"version"},
           "plugins: 第三方插件；shortcuts: 快捷键；env: 模板、样式与偏好设置。"},
          RunBackup};
}

}  // namespace tidewell::cli
