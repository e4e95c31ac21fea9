// `restore`: by default a safety backup of what the restore overwrites, then
// the restore; with --dry-run only the plan, file by file and key by key.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "archive/backup_creation.h"
#include "base/app_config.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "cli/subcommands.h"
#include "environment/ruby_compatibility.h"
#include "environment/sketchup_process.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "restore/archive_extensions.h"
#include "restore/archive_inspection.h"
#include "restore/environment_restore.h"
#include "restore/restore_session.h"
#include "update/version_compare.h"

namespace tidewell::cli {
namespace {

// The window's texts for the same steps.
constexpr char kSafetyBackupDescription[] = "执行恢复操作前自动生成的安全备份";
constexpr char kSafetyBackupFailed[] = "环境备份失败，为保护您的数据，恢复流程已终止。\n\n错误: ";
constexpr std::size_t kShownValueLength = 40;

// "AutoBackup_BeforeRestore_SU2024_250131.qvl" in the working folder, as the
// window proposes it, with "_2", "_3", … when that name is taken: an older
// safety backup is never overwritten.
std::filesystem::path DefaultSafetyBackupPath(const std::string& version) {
  const auto now = std::chrono::system_clock::now();
  const std::chrono::year_month_day day{
      std::chrono::floor<std::chrono::days>(now + LocalUtcOffset(now))};
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d%02u%02u", static_cast<int>(day.year()) % 100,
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  const std::string stem = "AutoBackup_BeforeRestore_SU" + version + "_" + stamp;
  const std::filesystem::path folder = std::filesystem::current_path();
  std::filesystem::path path = folder / PathFromUtf8(stem + ".qvl");
  std::error_code error;
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++n) {
    path = folder / PathFromUtf8(stem + "_" + std::to_string(n) + ".qvl");
  }
  return path;
}

Status MakeSafetyBackup(const SketchUpLocations& locations, const std::string& version,
                        const PartSelection& parts, const std::filesystem::path& path,
                        const CliOutput& output) {
  auto prepared = WindowLikeBackup(locations, version, parts);
  if (!prepared.ok()) return prepared.error();
  BackupRequest& request = *prepared;
  request.description = kSafetyBackupDescription;
  request.output_path = PathToUtf8(path);
  auto bar = output.MakeProgressBar("安全备份");
  request.progress = bar.get();
  return CreateBackup(request, locations, RealFileSystem(), std::chrono::system_clock::now());
}

// A value cut to a readable length, at a character boundary.
std::string Shortened(const std::optional<std::string>& value) {
  if (!value) return "(无)";
  std::string text = ReplaceInvalidUtf8(*value);
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < text.size() && characters < kShownValueLength) {
    char32_t code_point;
    at += std::max<std::size_t>(1, DecodeUtf8(text, at, code_point));
    ++characters;
  }
  return at < text.size() ? text.substr(0, at) + "…" : text;
}

Json ValueJson(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  auto parsed = ParseJson(*value);
  return parsed.ok() ? *parsed : Json(*value);
}

const char* KindName(PlannedFileChange::Kind kind) {
  switch (kind) {
    case PlannedFileChange::Kind::kAdded:
      return "added";
    case PlannedFileChange::Kind::kReplaced:
      return "replaced";
    case PlannedFileChange::Kind::kRemoved:
      return "removed";
  }
  return "";
}

// Whether each extension of the archive can load in the target, and whether
// the archive comes from a newer SketchUp than the target.
Json PrintCompatibility(const std::filesystem::path& archive, const std::string& version,
                        const CliOutput& output) {
  if (auto info = ReadBackupInfo(RealFileSystem(), archive); info.ok()) {
    const Json& data = (*info)["data"];
    const std::string key = (*info)["engine"] == "v1" ? "sketchup_version" : "su_version";
    const auto source = data.is_object() ? data.find(key) : data.end();
    if (source != data.end() && source->is_string() &&
        IsNewerVersion(source->get<std::string>(), version)) {
      output.Line("注意: 档案来自较新的 SketchUp " + source->get<std::string>() + "，目标是 SketchUp " +
                  version + "，其中的插件和设置可能不被较旧的版本支持。");
    }
  }
  Json listed = Json::array();
  auto extensions = ReadArchiveExtensions(RealFileSystem(), archive);
  if (!extensions.ok() || extensions->empty()) return listed;
  const auto ruby = EmbeddedRubyOf(version);
  output.Line("插件兼容性 (SketchUp " + version + (ruby ? "，Ruby " + *ruby : std::string()) + "):");
  std::size_t doubtful = 0;
  for (const ExtensionItem& item : *extensions) {
    const Compatibility verdict = CompatibilityOf(item, version);
    if (verdict.fit != Fit::kFits) ++doubtful;
    output.Line(std::string(verdict.fit == Fit::kFits ? "  ✓ " : "  ! ") +
                item.registration.display_name.value_or(item.name) + ": " + verdict.text);
    listed.push_back({{"name", item.name},
                      {"display_name", item.registration.display_name
                                           ? Json(*item.registration.display_name)
                                           : Json(nullptr)},
                      {"fit", FitKey(verdict.fit)},
                      {"verdict", verdict.text}});
  }
  if (doubtful > 0) {
    output.Line("有 " + std::to_string(doubtful) + " 个插件可能无法在 SketchUp " + version +
                " 中加载，恢复后请逐一检查。");
  }
  return listed;
}

Json PrintPlan(const RestorePlan& plan, const CliOutput& output) {
  Json folders = Json::array();
  for (const FolderReplacementStep& step : plan.folders) {
    std::size_t counts[3] = {0, 0, 0};
    for (const PlannedFileChange& change : step.changes) ++counts[static_cast<int>(change.kind)];
    output.Line(PathText(step.target) + ": 新增 " + std::to_string(counts[0]) + " 个文件，替换 " +
                std::to_string(counts[1]) + " 个，删除 " + std::to_string(counts[2]) + " 个");
    Json changes = Json::array();
    for (const PlannedFileChange& change : step.changes) {
      switch (change.kind) {
        case PlannedFileChange::Kind::kAdded:
          output.Line("  + " + change.path + " (" + SizeText(change.new_size) + ")");
          break;
        case PlannedFileChange::Kind::kReplaced:
          output.Line("  ~ " + change.path + " (" + SizeText(change.old_size) + " → " +
                      SizeText(change.new_size) + ")");
          break;
        case PlannedFileChange::Kind::kRemoved:
          output.Line("  - " + change.path + " (" + SizeText(change.old_size) + ")");
          break;
      }
      Json item = {{"kind", KindName(change.kind)}, {"path", change.path}};
      if (change.kind != PlannedFileChange::Kind::kAdded) item["old_size"] = change.old_size;
      if (change.kind != PlannedFileChange::Kind::kRemoved) item["new_size"] = change.new_size;
      changes.push_back(std::move(item));
    }
    folders.push_back({{"target", PathText(step.target)},
                       {"incoming_files", step.incoming_files},
                       {"incoming_bytes", step.incoming_bytes},
                       {"changes", changes}});
  }
  Json files = Json::array();
  for (const FileRewriteStep& step : plan.files) {
    output.Line(PathText(step.file) + ": " +
                (step.changes.empty() ? std::string("设置不变，只按统一格式重写")
                                      : std::to_string(step.changes.size()) + " 项设置会改变"));
    Json changes = Json::array();
    for (const PlannedPreferenceChange& change : step.changes) {
      output.Line("  " + change.key + ": " + Shortened(change.old_value) + " → " +
                  Shortened(change.new_value));
      changes.push_back({{"key", change.key},
                         {"old", ValueJson(change.old_value)},
                         {"new", ValueJson(change.new_value)}});
    }
    files.push_back({{"file", PathText(step.file)}, {"changes", changes}});
  }
  Json names = Json::array();
  if (!plan.entry_names.empty()) {
    output.Line("没有按原名恢复的条目: " + std::to_string(plan.entry_names.size()) + " 个");
  }
  for (const EntryNameNote& note : plan.entry_names) {
    output.Line("  ! " + note.entry + ": " + note.problem);
    names.push_back({{"entry", note.entry}, {"problem", note.problem}});
  }
  if (plan.folders.empty() && plan.files.empty()) output.Line("恢复不会改变任何内容。");
  return {{"dry_run", true},
          {"folders", folders},
          {"preference_files", files},
          {"entry_names", names}};
}

int RunRestore(const ParsedCommandLine& command_line, const CliOutput& output) {
  auto parts = ReadParts(command_line);
  if (!parts.ok()) return output.UsageFailure(parts.message());
  const bool dry_run = command_line.Has("dry-run");
  if (dry_run && command_line.Has("safety-backup")) {
    return output.UsageFailure("--dry-run 不做安全备份，不能与 --safety-backup 同时使用");
  }
  if (command_line.Has("no-safety-backup") && command_line.Has("safety-backup")) {
    return output.UsageFailure("--no-safety-backup 与 --safety-backup 不能同时使用");
  }
  const std::string& version = command_line.Value("version");
  std::error_code error;
  const std::filesystem::path archive =
      std::filesystem::absolute(PathFromUtf8(command_line.operands.front()), error);
  if (error) return output.Failure(error.message());

  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  if (Status installed = CheckInstalledVersion(locations, version); !installed.ok()) {
    return output.Failure(installed.message());
  }
  RestoreRequest request{archive, version, *parts};

  if (dry_run) {
    auto plan = PlanRestore(request, locations, RealFileSystem());
    if (!plan.ok()) return output.Failure(plan.message());
    output.Line("预演（没有做任何更改）: 把 " + PathText(archive) + " 恢复到 SketchUp " + version);
    Json shown = PrintPlan(*plan, output);
    if (parts->plugins) shown["extensions"] = PrintCompatibility(archive, version, output);
    output.Result(shown);
    return kExitSuccess;
  }

  const auto running = IsSketchUpRunning(locations, RealProcessRunner());
  if (!running.ok()) return output.Failure(running.message());
  if (*running) return output.Failure(kSketchUpRunning);
  std::optional<std::filesystem::path> safety_backup;
  if (!command_line.Has("no-safety-backup")) {
    safety_backup =
        command_line.Has("safety-backup")
            ? std::filesystem::absolute(PathFromUtf8(command_line.Value("safety-backup")), error)
            : DefaultSafetyBackupPath(version);
    if (error) return output.Failure(kSafetyBackupFailed + error.message());
    // The safety backup would replace the very archive about to be restored.
    if (std::filesystem::equivalent(*safety_backup, archive, error)) {
      return output.Failure(std::string(kSafetyBackupFailed) + "安全备份不能写到要恢复的档案 " +
                            PathText(archive) + " 上");
    }
    if (Status made = MakeSafetyBackup(locations, version, *parts, *safety_backup, output);
        !made.ok()) {
      return output.Failure(kSafetyBackupFailed + made.message());
    }
    output.Line("安全备份: " + PathText(*safety_backup));
  }

  auto bar = output.MakeProgressBar("恢复");
  request.progress = bar.get();
  request.delete_after_answer = true;
  RestoreServices services{RealFileSystem(), RealProcessRunner(),
                           std::string(app_config::kVendorBaseUrl)};
  auto answer = ExecuteRestore(request, locations, services);
  if (bar) bar->Finish();
  if (!answer.ok()) {
    std::string text = answer.message();
    if (answer.kind() == ErrorKind::kLocked) text += kLockAdvice;
    return output.Failure(kRestoreFailed + text);
  }
  output.Line(*answer);
  // The answer is out; what must still go is deleted now.
  const std::string left = DeleteLeftBehind(RealFileSystem(), *locations.LocalDataFolder(version));
  if (!left.empty()) output.Line(left);
  output.Result(
      {{"message", *answer},
       {"safety_backup", safety_backup ? Json(PathText(*safety_backup)) : Json(nullptr)},
       {"left_behind", left.empty() ? Json(nullptr) : Json(left)}});
  return kExitSuccess;
}

}  // namespace

Subcommand RestoreSubcommand() {
  return {
      {"restore",
       "ARCHIVE",
       1,
       "把档案恢复到一个已安装的 SketchUp 版本，与窗口中的\"开始恢复\"相同: "
       "先为将被覆盖的部分做一份"
       "安全备份，再恢复；任何一步失败都会撤销已做的更改。",
       {{"version", "V", "目标 SketchUp 版本（必需）"},
        {"parts", "LIST", "恢复哪些部分: plugins,shortcuts,env（默认全部；档案没有的部分跳过）"},
        {"dry-run", "", "只列出恢复会新增、替换、删除的文件和会改变的设置，不做任何更改"},
        {"no-safety-backup", "", "不做安全备份"},
        {"safety-backup", "FILE",
         "安全备份的位置（默认当前文件夹中的 AutoBackup_BeforeRestore_SU<V>_<日期>.qvl）"}},
       {"version"},
       "SketchUp 正在运行时不会恢复。旧版 (v1) 档案不能预演。被替换的内容留在恢复历史中，"
       "可用 tidewell-cli undo 撤销（见 tidewell-cli history）。"},
      RunRestore};
}

}  // namespace tidewell::cli
