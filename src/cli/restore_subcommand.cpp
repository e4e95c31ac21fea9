// `restore`: by default a safety backup of what the restore overwrites, then
// the restore; with --dry-run only the plan, file by file and key by key.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "archive/backup_creation.h"
#include "base/app_config.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "cli/subcommands.h"
#include "cli/unattended.h"
#include "environment/ruby_compatibility.h"
#include "environment/sketchup_process.h"
#include "platform/local_time.h"
#include "platform/process.h"
#include "restore/archive_extensions.h"
#include "restore/archive_inspection.h"
#include "restore/environment_restore.h"
#include "restore/restore_comparison.h"
#include "restore/restore_session.h"
#include "update/version_compare.h"

namespace tidewell::cli {
namespace {

// The window's texts for the same steps.
constexpr char kSafetyBackupDescription[] = "执行恢复操作前自动生成的安全备份";
// Put before the cause whenever the safety backup can't be made; the restore isn't started then.
constexpr char kSafetyBackupFailed[] = "环境备份失败，为保护您的数据，恢复流程已终止。\n\n错误: ";
// Printed as a line and also given as the message of the JSON result.
constexpr char kAlreadyMatches[] = "本机环境已与档案一致，无需恢复，没有做任何更改。";

// Counted in decoded characters, not bytes, so Chinese values keep as many characters as ASCII
// ones.
constexpr std::size_t kShownValueLength = 40;
// Dated safety backups kept in --safety-backup-dir unless told otherwise.
constexpr std::size_t kKeptSafetyBackups = 5;

// "AutoBackup_BeforeRestore_SU2024_250131.qvl" in the working folder, as the
// window proposes it, with "_2", "_3", … when that name is taken: an older
// safety backup is never overwritten.
std::filesystem::path DefaultSafetyBackupPath(const std::string& version) {
  // The local offset is added before rounding down to days, so the name carries the local date: at
  // UTC+8, 20:00 UTC on 30 January gives 250131.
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
  // symlink_status doesn't follow links, so a link whose target is gone still counts as a taken
  // name. Numbering starts at 2 because the plain name stands for the first.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++n) {
    path = folder / PathFromUtf8(stem + "_" + std::to_string(n) + ".qvl");
  }
  return path;
}

// Backs up the same parts the restore is about to write, with the fixed description that marks the
// archive as made automatically. A failure comes back as a status, and the caller stops before the
// restore.
Status MakeSafetyBackup(const SketchUpLocations& locations, const std::string& version,
                        const PartSelection& parts, const std::filesystem::path& path,
                        const CliOutput& output) {
  auto prepared = WindowLikeBackup(locations, version, parts);
  if (!prepared.ok()) return prepared.error();
  BackupRequest& request = *prepared;
  request.description = kSafetyBackupDescription;
  request.output_path = PathToUtf8(path);
  auto bar = output.MakeProgressBar("安全备份");
  // The request holds a plain pointer, so the bar has to outlive CreateBackup; as a local declared
  // before the call it does.
  request.progress = bar.get();
  return CreateBackup(request, locations, RealFileSystem(), std::chrono::system_clock::now());
}

// A value cut to a readable length, at a character boundary.
std::string Shortened(const std::optional<std::string>& value) {
  if (!value) return "(无)";
  std::string text = ReplaceInvalidUtf8(*value);
  std::size_t at = 0;
  std::size_t characters = 0;
  // Stops after 40 characters or at the end of the text, whichever comes first. The step is at
  // least one byte, so the loop moves on even if the decoder reports a length of zero.
  while (at < text.size() && characters < kShownValueLength) {
    char32_t code_point;
    at += std::max<std::size_t>(1, DecodeUtf8(text, at, code_point));
    ++characters;
  }
  // The ellipsis is added when something was cut off: a value of exactly 40 characters is shown
  // whole.
  return at < text.size() ? text.substr(0, at) + "…" : text;
}

// Preference values arrive as text. One that parses as JSON is embedded as that value, so the text
// true becomes a boolean; other text stays a string, and an absent value becomes null.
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
  // Reached with a value outside the enumeration; the switch has no default, so compilers can warn
  // when a new kind isn't handled.
  return "";
}

// Prints the plan for people and builds the same content as JSON in one pass, so both list the
// same steps in the same order. The caller adds the extensions and emits the result.
Json PrintPlan(const RestorePlan& plan, const CliOutput& output) {
  Json folders = Json::array();
  for (const FolderReplacementStep& step : plan.folders) {
    std::size_t counts[3] = {0, 0, 0};
    // The kind's numeric value is the index, and the line below reads 0 as added, 1 as replaced
    // and 2 as removed. Reordering the enumeration would put the counts under the wrong words.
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
      // An added file has no old size and a removed one no new size; the key is left out of the
      // item instead of being set to zero.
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
    // A step without changes is still listed, because the file is rewritten even though its
    // settings keep their values.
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
  // Looks at folders and files alone: notes about entry names don't count as changes.
  if (plan.folders.empty() && plan.files.empty()) output.Line("恢复不会改变任何内容。");
  return {{"dry_run", true},
          {"folders", folders},
          {"preference_files", files},
          {"entry_names", names}};
}

// What a run did, for the run log.
struct RunRecord {
  // RestoreRun leaves this empty when it fails, and RunRestore then derives the logged outcome
  // from the exit status.
  std::string outcome;  // on success: "restored", "already_matches", "dry_run"
  std::optional<std::string> archive_sha256;
  Json changes = nullptr;
  std::string message;
};

// Fails, as FailWith, unless `text` is a whole number of 0 or more.
std::optional<long long> WholeNumber(const std::string& text) {
  // Nine digits at most keep std::stoll from throwing for a value out of range. Signs, blanks and
  // decimals are refused too, so "-1" and "1.5" give nothing while "007" gives 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

// Runs in a fixed order: check the options, get the archive, check the target, then either print
// the plan and return, or compare, wait for SketchUp, make the safety backup and restore. The
// steps that write to the user's environment come last, so an earlier failure leaves it as it was.
// The record is filled along the way for RunRestore to log.
int RestoreRun(const ParsedCommandLine& command_line, const CliOutput& output,
               RunRecord& record) {
  // Returns go through this on failure so that the message reaches both the user and the run log.
  const auto fail = [&](int status, const std::string& message) {
    record.message = message;
    return FailWith(output, status, message);
  };
  auto parts = ReadParts(command_line);
  if (!parts.ok()) return fail(kExitUsage, parts.message());
  const bool dry_run = command_line.Has("dry-run");
  if (dry_run && command_line.Has("safety-backup")) {
    return fail(kExitUsage, "--dry-run 不做安全备份，不能与 --safety-backup 同时使用");
  }
  if (dry_run && command_line.Has("if-different")) {
    return fail(kExitUsage, "--dry-run 不做任何更改，不能与 --if-different 同时使用（要知道是否一致，用 check）");
  }
  // Each Has adds 0 or 1, so a sum above 1 means at least two of the conflicting options were
  // given.
  const int backup_choices = command_line.Has("no-safety-backup") +
                             command_line.Has("safety-backup") +
                             command_line.Has("safety-backup-dir");
  if (backup_choices > 1) {
    return fail(kExitUsage,
                "--no-safety-backup、--safety-backup 与 --safety-backup-dir 不能同时使用");
  }
  std::chrono::seconds wait{0};
  if (command_line.Has("wait-for-sketchup")) {
    const auto seconds = WholeNumber(command_line.Value("wait-for-sketchup"));
    if (!seconds) return fail(kExitUsage, "--wait-for-sketchup 应是等待的秒数（0 或正整数）");
    wait = std::chrono::seconds(*seconds);
  }
  std::size_t keep = kKeptSafetyBackups;
  if (command_line.Has("keep-safety-backups")) {
    if (!command_line.Has("safety-backup-dir")) {
      return fail(kExitUsage, "--keep-safety-backups 只与 --safety-backup-dir 一起使用");
    }
    const auto count = WholeNumber(command_line.Value("keep-safety-backups"));
    // Old backups are pruned after the new one is written, so a count of 0 is refused as a usage
    // error.
    if (!count || *count < 1) return fail(kExitUsage, "--keep-safety-backups 应是正整数");
    keep = static_cast<std::size_t>(*count);
  }
  if (command_line.Has("only") && command_line.Has("except")) {
    return fail(kExitUsage, kOnlyWithExcept);
  }
  const std::string& version = command_line.Value("version");

  SourceFailure failure;
  auto source = GetArchive(command_line, output, kExitFailure, failure);
  if (!source) return fail(failure.exit_status, failure.message);
  // Recorded as soon as the archive is there, so the log names the digest even if a later step
  // fails.
  record.archive_sha256 = source->sha256;
  // A reference into source, which therefore has to stay alive until this function returns.
  const std::filesystem::path& archive = source->path;
  std::error_code error;

  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  if (Status installed = CheckRestoreTarget(locations, version); !installed.ok()) {
    return fail(kExitFailure, installed.message());
  }
  RestoreRequest request{archive, version, *parts};
  // Applies --only and --except to the request. It comes before planning, comparing and restoring,
  // so the three work on the same choice of items.
  if (Status chosen = ChooseItemsFromCommandLine(command_line, request); !chosen.ok()) {
    return fail(kExitFailure, chosen.message());
  }

  // Returns before the check for a running SketchUp and before the safety backup, so a plan can be
  // shown while SketchUp is open.
  if (dry_run) {
    auto plan = PlanRestore(request, locations, RealFileSystem());
    if (!plan.ok()) return fail(kExitFailure, plan.message());
    output.Line("预演（没有做任何更改）: 把 " + source->shown + " 恢复到 SketchUp " + version);
    Json shown = PrintPlan(*plan, output);
    // Extensions are part of the plugins selection, so without it the result has no such key.
    if (parts->plugins) shown["extensions"] = PrintCompatibility(archive, version, output);
    output.Result(shown);
    record.outcome = "dry_run";
    return kExitSuccess;
  }

  // What the restore would really change: asked first with --if-different
  // (a workstation that matches is left alone, SketchUp running or not), and
  // for the run log.
  const bool if_different = command_line.Has("if-different");
  // Empty means that no comparison was asked for or that none could be made; it doesn't mean that
  // nothing differs.
  std::optional<RestorePlan> differences;
  // Where no comparison can be made (a legacy archive, an interrupted
  // restore to finish first) the restore runs as without --if-different and
  // stops itself where it must.
  const auto compare = [&] {
    // The comparison is skipped when neither --if-different nor --log needs it.
    if (!if_different && !command_line.Has("log")) return;
    auto compared = PlanDifferences(request, locations, RealFileSystem());
    if (!compared.ok()) {
      // This lambda can run twice. Clearing both results keeps a failed second comparison from
      // leaving the first one's answer in place.
      differences.reset();
      record.changes = nullptr;
      if (if_different) output.Line("无法预先与档案比较，照常恢复: " + compared.message());
      return;
    }
    differences = std::move(*compared);
    record.changes = ChangeSummary(*differences);
  };
  // True needs the option, a comparison that succeeded and an empty difference. With --log alone
  // the differences are recorded, but the restore still runs.
  const auto matches = [&] { return if_different && differences && HoldsNoDifference(*differences); };
  // Ends the run as a success without a safety backup. The result says changed is false, so a
  // script can tell this from a real restore, which has the same exit status.
  const auto already_matches = [&] {
    output.Line(kAlreadyMatches);
    output.Result({{"message", kAlreadyMatches}, {"changed", false}, {"safety_backup", nullptr}});
    record.outcome = "already_matches";
    return kExitSuccess;
  };
  // Asked before SketchUp is looked for, so a matching workstation succeeds even while SketchUp is
  // open.
  compare();
  if (matches()) return already_matches();

  // SketchUp may hold unsaved work: it is never ended here, only waited for.
  const auto running = IsSketchUpRunning(locations, RealProcessRunner());
  if (!running.ok()) return fail(kExitFailure, running.message());
  if (*running) {
    // The answer is true if SketchUp is still open after the wait; the run then ends with its own
    // exit status, so a caller can tell "try later" from a failure.
    const auto still = SketchUpStillRunning(locations, wait, output);
    if (!still.ok()) return fail(kExitFailure, still.message());
    if (*still) {
      return fail(kExitSketchUpRunning,
                  std::string(kSketchUpRunning) + "（没有做任何更改，请在 SketchUp 关闭后再试）");
    }
    // SketchUp writes its preferences as it closes: compare again.
    compare();
    if (matches()) return already_matches();
  }

  // Stays empty when no backup is made, and the JSON result then shows null.
  std::optional<std::filesystem::path> safety_backup;
  // A version never started holds no environment to keep.
  const bool never_started = !CheckInstalledVersion(locations, version).ok();
  if (never_started) output.Line("SketchUp " + version + " 尚未启动过，没有需要保护的环境，不做安全备份");
  if (!never_started && !command_line.Has("no-safety-backup")) {
    if (command_line.Has("safety-backup-dir")) {
      // Made absolute so the messages and the JSON result show a full path, whatever the working
      // folder.
      auto dated = DatedSafetyBackupPath(
          std::filesystem::absolute(PathFromUtf8(command_line.Value("safety-backup-dir")), error),
          version);
      if (!dated.ok()) return fail(kExitFailure, kSafetyBackupFailed + dated.message());
      safety_backup = *dated;
    } else {
      safety_backup =
          command_line.Has("safety-backup")
              ? std::filesystem::absolute(PathFromUtf8(command_line.Value("safety-backup")), error)
              : DefaultSafetyBackupPath(version);
    }
    // Covers both calls of std::filesystem::absolute above, which report through this variable
    // instead of throwing.
    if (error) return fail(kExitFailure, kSafetyBackupFailed + error.message());
    // The safety backup would replace the very archive about to be restored.
    if (std::filesystem::equivalent(*safety_backup, archive, error)) {
      return fail(kExitFailure, std::string(kSafetyBackupFailed) + "安全备份不能写到要恢复的档案 " +
                                    PathText(archive) + " 上");
    }
    // The restore below is reached only when this backup was written; otherwise the run ends here
    // with the environment unchanged.
    if (Status made = MakeSafetyBackup(locations, version, *parts, *safety_backup, output);
        !made.ok()) {
      return fail(kExitFailure, kSafetyBackupFailed + made.message());
    }
    output.Line("安全备份: " + PathText(*safety_backup));
    if (command_line.Has("safety-backup-dir")) {
      // Pruning waits until the new backup is complete, so a failed backup never costs an older
      // one.
      for (const auto& removed : PruneSafetyBackups(safety_backup->parent_path(), version, keep)) {
        output.Line("删除较旧的安全备份: " + PathText(removed));
      }
    }
  }

  auto bar = output.MakeProgressBar("恢复");
  request.progress = bar.get();
  // Leaves the replaced content in place until the answer has been printed; DeleteLeftBehind below
  // does the deleting.
  request.delete_after_answer = true;
  RestoreServices services{RealFileSystem(), RealProcessRunner(),
                           std::string(app_config::kVendorBaseUrl)};
  auto answer = ExecuteRestore(request, locations, services);
  // Ends the bar's line before anything else is printed, or the answer would continue on it. There
  // may be no bar, hence the test.
  if (bar) bar->Finish();
  if (!answer.ok()) {
    std::string text = answer.message();
    // A locked file is something the user can often resolve, so this kind of error gets advice
    // added to its text.
    if (answer.kind() == ErrorKind::kLocked) text += kLockAdvice;
    return fail(kExitFailure, kRestoreFailed + text);
  }
  output.Line(*answer);
  // The answer is out; what must still go is deleted now.
  const std::string left = DeleteLeftBehind(RealFileSystem(), *locations.LocalDataFolder(version));
  if (!left.empty()) output.Line(left);
  output.Result(
      {{"message", *answer},
       {"changed", true},
       {"safety_backup", safety_backup ? Json(PathText(*safety_backup)) : Json(nullptr)},
       {"left_behind", left.empty() ? Json(nullptr) : Json(left)}});
  record.outcome = "restored";
  record.message = *answer;
  return kExitSuccess;
}

// The run, and with --log its line in the log.
int RunRestore(const ParsedCommandLine& command_line, const CliOutput& output) {
  RunRecord record;
  const int status = RestoreRun(command_line, output, record);
  if (!command_line.Has("log")) return status;
  std::string outcome = record.outcome;
  // These three statuses have names of their own; other failures come out as "failed". A run
  // stopped because SketchUp is open is logged as "sketchup_running".
  if (status == kExitUsage) outcome = "usage_error";
  if (status == kExitSketchUpRunning) outcome = "sketchup_running";
  if (status == kExitDigestMismatch) outcome = "digest_mismatch";
  if (status != kExitSuccess && outcome.empty()) outcome = "failed";
  // The operand is there because the subcommand asks for one. Values that were never reached, such
  // as the digest after a failed download, are written as null.
  Json line = {{"archive", AddressForPeople(command_line.operands.front())},
               {"archive_sha256", record.archive_sha256 ? Json(*record.archive_sha256) : Json(nullptr)},
               {"version", command_line.Value("version")},
               {"parts", command_line.Has("parts") ? command_line.Value("parts")
                                                   : std::string("plugins,shortcuts,env")},
               {"outcome", outcome},
               {"exit_status", status},
               {"changes", record.changes},
               {"message", record.message}};
  std::error_code error;
  const auto log = std::filesystem::absolute(PathFromUtf8(command_line.Value("log")), error);
  // A path that can't be made absolute is treated like a log that can't be written, so both end in
  // the same message.
  const Status logged = error ? Status(Error{error.message()}) : AppendRunLog(log, line);
  if (logged.ok()) return status;
  // Flushed first so that the run's own output comes before this error when both streams go to one
  // terminal.
  std::cout.flush();
  std::cerr << "错误: " << logged.message() << std::endl;
  // A run that can't be logged isn't reported as a success, but an earlier failure keeps its own,
  // more telling status.
  return status == kExitSuccess ? kExitFailure : status;
}

}  // namespace

// Whether each extension of the archive can load in the target, and whether
// the archive comes from a newer SketchUp than the target.
Json PrintCompatibility(const std::filesystem::path& archive, const std::string& version,
                        const CliOutput& output) {
  // This notice is advice: if the archive's information can't be read, it is skipped and the
  // extensions are still listed.
  if (auto info = ReadBackupInfo(RealFileSystem(), archive); info.ok()) {
    const Json& data = (*info)["data"];
    // The two archive formats keep the source version under different keys.
    const std::string key = (*info)["engine"] == "v1" ? "sketchup_version" : "su_version";
    // find is asked of an object alone; for other JSON, end() makes the condition below false
    // before the iterator is used.
    const auto source = data.is_object() ? data.find(key) : data.end();
    if (source != data.end() && source->is_string() &&
        IsNewerVersion(source->get<std::string>(), version)) {
      output.Line("注意: 档案来自较新的 SketchUp " + source->get<std::string>() + "，目标是 SketchUp " +
                  version + "，其中的插件和设置可能不被较旧的版本支持。");
    }
  }
  Json listed = Json::array();
  auto extensions = ReadArchiveExtensions(RealFileSystem(), archive);
  // Unreadable and absent extensions both give an empty array and print no heading, so the JSON
  // key keeps its type.
  if (!extensions.ok() || extensions->empty()) return listed;
  const auto ruby = EmbeddedRubyOf(version);
  output.Line("插件兼容性 (SketchUp " + version + (ruby ? "，Ruby " + *ruby : std::string()) + "):");
  std::size_t doubtful = 0;
  for (const ExtensionItem& item : *extensions) {
    const Compatibility verdict = CompatibilityOf(item, version);
    if (verdict.fit != Fit::kFits) ++doubtful;
    // The name shown falls back to the item's own when its registration has no display name; the
    // JSON below keeps the two apart.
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

// Declares the command line that RunRestore relies on: one operand, and version as a required
// option. Options with an empty placeholder are switches without a value, and the trailing true
// marks those that may be repeated. The default of 5 in the help text has to be changed together
// with kKeptSafetyBackups, and the listed exit statuses together with their constants.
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
        {"only", "NAME", "只恢复档案中这个插件、模板或样式（可多次给出；名称或插件的显示名）", true},
        {"except", "NAME", "恢复插件、模板和样式时跳过这一项（可多次给出）", true},
        {"dry-run", "", "只列出恢复会新增、替换、删除的文件和会改变的设置，不做任何更改"},
        {"no-safety-backup", "", "不做安全备份"},
        {"safety-backup", "FILE",
         "安全备份的位置（默认当前文件夹中的 AutoBackup_BeforeRestore_SU<V>_<日期>.qvl）"},
        {"safety-backup-dir", "DIR",
         "把安全备份以带日期时间的名字写进这个文件夹，只保留最新的几份（供无人值守的恢复）"},
        {"keep-safety-backups", "N", "--safety-backup-dir 中每个版本保留的安全备份份数（默认 5）"},
        {"if-different", "", "先检查（同 check），本机已与档案一致时什么也不做"},
        {"wait-for-sketchup", "SECONDS", "SketchUp 正在运行时最多等它关闭这么多秒（不会结束它）"},
        {"sha256", "HEX", "档案必须具有的 SHA-256 摘要；不符时什么也不做，退出状态 6"},
        {"log", "FILE", "在这个文件末尾追加一行 JSON，记录本次运行（时间、机器、用户、档案摘要、版本、结果、改变了什么）"}},
       {"version"},
       "ARCHIVE 可以是文件，也可以是 https:// 地址（下载到私有临时文件夹，用后删除；"
       "不接受 http://）。\n"
       "SketchUp 正在运行时不会恢复，也不会结束它。旧版 (v1) 档案不能预演，也只能整体恢复。"
       "被替换的内容留在恢复历史中，可用 tidewell-cli undo 撤销（见 tidewell-cli history）。\n"
       "--only/--except 只决定 Plugins、Templates、Styles 中恢复哪些项: 选中的项替换目标中"
       "同名的项，目标中其余的项原样保留；快捷键和偏好设置仍由 --parts 决定（只恢复一个插件: "
       "--parts plugins --only 名称）。\n"
       "退出状态: 0 已恢复或已一致；1 失败（已撤销所做的更改）；2 用法错误；"
       "5 SketchUp 仍在运行，没有做任何更改；6 档案摘要与 --sha256 不符，没有做任何更改。"},
      RunRestore};
}

}  // namespace tidewell::cli
