// `history`: the restore history of each version (what each restore
// replaced, kept so it can be put back) and how many entries are kept;
// `undo`: puts an entry back through the same journaled session as a restore.
#include <string>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "cli/subcommands.h"
#include "environment/carried_parts.h"
#include "environment/sketchup_process.h"
#include "platform/process.h"
#include "restore/environment_restore.h"
#include "restore/restore_history.h"
#include "restore/restore_session.h"

namespace tidewell::cli {
namespace {

// Reads one top-level member by turning the key into a JSON pointer, such as `/kind`. A missing
// member and one that is not a string both give an empty string, so callers need no separate error
// path. Invalid UTF-8 is replaced because the text goes on to the output.
std::string StringOf(const Json& description, const char* key) {
  const Json* value = FindJsonPointer(description, std::string("/") + key);
  return value != nullptr && value->is_string() ? ReplaceInvalidUtf8(value->get<std::string>())
                                                : std::string();
}

// "2026-12-16 16:35:01" from the entry's RFC 3339 time.
std::string TimeText(const Json& description) {
  // The first 19 characters of such a time run down to the seconds, and index 10 is the separator
  // between date and time. Fractions and the zone offset are cut off without conversion, so the
  // time shown is in the zone it was recorded in. Shorter text, including an empty one, is
  // returned unchanged.
  std::string time = StringOf(description, "time");
  if (time.size() >= 19) {
    time = time.substr(0, 19);
    time[10] = ' ';
  }
  return time;
}

// Joins the part names for display: `["plugins", "env"]` becomes `插件、环境`. A missing or non-array
// member gives an empty string, elements that are not strings are skipped, and an unknown name is
// shown as it stands.
std::string PartsText(const Json& description) {
  std::string text;
  const Json* parts = FindJsonPointer(description, "/parts");
  if (parts == nullptr || !parts->is_array()) return text;
  for (const Json& part : *parts) {
    if (!part.is_string()) continue;
    const std::string name = part.get<std::string>();
    const std::string shown = name == "plugins"     ? "插件"
                              : name == "shortcuts" ? "快捷键"
                              : name == "env"       ? "环境"
                                                    : name;
    text += (text.empty() ? "" : "、") + shown;
  }
  return text;
}

// What an entry holds, in one line: which step replaced it, from which
// archive.
std::string WhatText(const HistoryEntry& entry) {
  // An entry without a usable description still gets a line in the list, so its id can be seen and
  // passed to `--delete`.
  if (!entry.description.is_object()) return "（说明文件无法读取，只能删除）";
  const std::string kind = StringOf(entry.description, "kind");
  const std::string archive = StringOf(entry.description, "archive");
  const std::string parts = PartsText(entry.description);
  std::string text;
  // An entry left by an undo names the entry that was undone, and the archive only if one is
  // recorded. Every other kind, including a missing one, is worded as a restore.
  if (kind == "undo") {
    text = "撤销 " + StringOf(entry.description, "undo_of") + " 之前的环境";
    if (!archive.empty()) text += "（由档案 " + archive + " 恢复）";
  } else {
    text = "恢复档案 " + archive + (kind == "legacy_restore" ? "（旧版）" : "") + " 之前的环境";
    if (!parts.empty()) text += "（" + parts + "）";
  }
  return text;
}

// Applies the requested changes first and lists afterwards, so the list already reflects a
// `--delete` or `--keep` from the same command line. With neither option it only reads and prints.
int RunHistory(const ParsedCommandLine& command_line, const CliOutput& output) {
  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  std::vector<std::string> versions;
  // With `--version` the list holds exactly that one version, after a check that it is installed;
  // otherwise it holds the detected ones. The code below relies on it not being empty when it
  // calls `front()`.
  if (command_line.Has("version")) {
    const std::string& version = command_line.Value("version");
    if (Status installed = CheckInstalledVersion(locations, version); !installed.ok()) {
      return output.Failure(installed.message());
    }
    versions.push_back(version);
  } else {
    auto detected = DetectSketchUpVersions(locations);
    if (!detected.ok()) return output.Failure(detected.message());
    versions = std::move(*detected);
  }
  if (versions.empty()) return output.Failure("没有找到已安装的 SketchUp");
  // The number of entries to keep is read and written through the Local folder of the first
  // version, whichever versions are listed.
  const auto first_local = locations.LocalDataFolder(versions.front());
  if (!first_local) return output.Failure("无法定位 SU Local 目录");

  if (command_line.Has("delete")) {
    // Without `--version`, `versions.front()` would be merely the first detected version, and the
    // entry would be looked for there.
    if (!command_line.Has("version")) return output.UsageFailure("--delete 需要同时给出 --version");
    auto deleted = DeleteHistoryEntry({versions.front(), command_line.Value("delete")}, locations,
                                      RealFileSystem());
    if (!deleted.ok()) return output.Failure(deleted.message());
    output.Line(*deleted);
  }
  if (command_line.Has("keep")) {
    const std::string& text = command_line.Value("keep");
    int keep = -1;
    // Three digits at most keep `stoi` from throwing or overflowing. Text such as `-1`, `12a`,
    // `1000` or an empty value leaves `keep` at -1, which the range check below turns into a usage
    // error; `007` is accepted as 7.
    if (text.size() <= 3 && !text.empty() &&
        text.find_first_not_of("0123456789") == std::string::npos) {
      keep = std::stoi(text);
    }
    if (keep < 0 || keep > kMaxHistoryPerVersion) {
      return output.UsageFailure("--keep 必须是 0 到 " + std::to_string(kMaxHistoryPerVersion) +
                                 " 之间的整数");
    }
    if (Status set = SetHistoryEntriesToKeep(RealFileSystem(), *first_local, keep); !set.ok()) {
      return output.Failure(set.message());
    }
    output.Line(keep == 0 ? "今后的恢复不再保留历史（已有的历史在下次恢复时删除）。"
                          : "今后每个版本保留最近 " + std::to_string(keep) + " 次恢复的历史。");
  }

  // Read back after a possible `--keep`, so the closing line and the JSON report the stored
  // setting and not the option's text.
  const int keep = HistoryEntriesToKeep(RealFileSystem(), *first_local);
  auto histories = ListVersionHistories(versions, locations, RealFileSystem());
  if (!histories.ok()) return output.Failure(histories.message());
  Json listed = Json::array();
  for (const VersionHistory& history : *histories) {
    // A version without history is still listed, with an empty `entries` array in the JSON.
    if (history.entries.empty()) {
      output.Line("SketchUp " + history.version + ": 没有恢复历史");
    } else {
      output.Line("SketchUp " + history.version + ": " + std::to_string(history.entries.size()) +
                  " 条恢复历史，共占 " + SizeText(history.bytes));
    }
    Json items = Json::array();
    for (const HistoryEntry& entry : history.entries) {
      output.Line("  " + entry.id + "  " + TimeText(entry.description) + "  " + WhatText(entry) +
                  "  " + SizeText(entry.bytes));
      items.push_back(HistoryEntryJson(entry));
    }
    listed.push_back({{"version", history.version}, {"bytes", history.bytes}, {"entries", items}});
  }
  output.Line(keep == 0 ? "恢复历史已关闭（--keep 设置保留的条数）。"
                        : "每个版本保留最近 " + std::to_string(keep) +
                              " 次恢复的历史。撤销: tidewell-cli undo --version V [条目]");
  output.Result({{"keep", keep}, {"versions", listed}});
  return kExitSuccess;
}

// Puts a history entry back, or with `--dry-run` only shows the plan. Both paths use the same
// request, so the preview is for the entry that the real run would be asked to undo.
int RunUndo(const ParsedCommandLine& command_line, const CliOutput& output) {
  const std::string& version = command_line.Value("version");
  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  if (Status installed = CheckInstalledVersion(locations, version); !installed.ok()) {
    return output.Failure(installed.message());
  }
  // Without an operand the id stays empty, which the help text describes as the newest entry.
  HistoryEntryRequest request{version, command_line.operands.empty() ? "" : command_line.operands.front(),
                      true};

  // This branch returns before the check for a running SketchUp and before ExecuteUndo, so a
  // preview can be had while SketchUp is open.
  if (command_line.Has("dry-run")) {
    auto preview = PlanUndoRestore(request, locations, RealFileSystem());
    if (!preview.ok()) return output.Failure(preview.message());
    output.Line("预演（没有做任何更改）: SketchUp " + version + " 撤销到 " + preview->entry.id +
                "，即" + WhatText(preview->entry));
    Json folders = Json::array();
    for (const FolderReplacementStep& step : preview->plan.folders) {
      output.Line(PathText(step.target) + ": 换回 " + std::to_string(step.incoming_files) +
                  " 个文件 (" + SizeText(step.incoming_bytes) + ")");
      folders.push_back({{"target", PathText(step.target)},
                         {"incoming_files", step.incoming_files},
                         {"incoming_bytes", step.incoming_bytes}});
    }
    Json files = Json::array();
    // Preference files are listed apart from folders because they are rewritten in place of being
    // replaced as a whole; the JSON gives only their paths.
    for (const FileRewriteStep& step : preview->plan.files) {
      output.Line(PathText(step.file) + ": 换回那次恢复之前的内容");
      files.push_back(PathText(step.file));
    }
    if (!preview->notes.empty()) output.Line(preview->notes);
    output.Line("现在的环境会成为一条新的恢复历史，可以再次撤销。");
    output.Result({{"dry_run", true},
                   {"entry", HistoryEntryJson(preview->entry)},
                   {"folders", folders},
                   {"preference_files", files},
                   {"notes", preview->notes}});
    return kExitSuccess;
  }

  // Checked directly before the undo starts. If the check itself fails, the command stops as well,
  // since it cannot tell whether SketchUp is running.
  const auto running = IsSketchUpRunning(locations, RealProcessRunner());
  if (!running.ok()) return output.Failure(running.message());
  if (*running) return output.Failure(kSketchUpRunning);
  auto answer = ExecuteUndo(request, locations, RealFileSystem());
  if (!answer.ok()) {
    std::string text = answer.message();
    // Nothing to undo, or no such entry: nothing was started.
    if (answer.kind() == ErrorKind::kNotFound) return output.Failure(text);
    // A lock error gets extra advice after its message; this and the remaining kinds then carry
    // the restore-failed prefix, which the not-found case above leaves out.
    if (answer.kind() == ErrorKind::kLocked) text += kLockAdvice;
    return output.Failure(kRestoreFailed + text);
  }
  output.Line(*answer);
  // Runs only after the undo has succeeded. Text returned here is printed and put in
  // `left_behind`, but the exit status stays success; an empty string becomes null in the JSON.
  const std::string left = DeleteLeftBehind(RealFileSystem(), *locations.LocalDataFolder(version));
  if (!left.empty()) output.Line(left);
  output.Result({{"message", *answer}, {"left_behind", left.empty() ? Json(nullptr) : Json(left)}});
  return kExitSuccess;
}

}  // namespace

// No option is marked as required, since a plain `history` lists everything. That `--delete` needs
// `--version` cannot be expressed in this table, so RunHistory checks it.
Subcommand HistorySubcommand() {
  return {{"history",
           "",
           0,
           "列出每个 SketchUp 版本的恢复历史: 每次恢复（或撤销）替换掉的插件、模板、风格和偏好设置，"
           "保留在本机，可以用 undo 放回。",
           {{"version", "V", "只列出这个版本（默认全部已安装的版本）"},
            {"keep", "N", "今后每个版本保留最近 N 次恢复的历史（0 到 100，0 为不保留；默认 3）"},
            {"delete", "条目", "删除这个版本恢复历史中的这一条（需要 --version）"}},
           {},
           "恢复历史与安全备份不同: 安全备份是您自己保存的一个可携带的档案，恢复历史由程序自动"
           "保留在本机、只保留最近几次，用来撤销恢复。"},
          RunHistory};
}

// The count 0 together with the final 1 means no required and one optional operand, so `undo
// --version 2024` and the same line with one entry id both pass, while a second id is a usage
// error. `version` must stay in the required list because RunUndo reads it without a test.
Subcommand UndoSubcommand() {
  return {{"undo",
           "[条目]",
           0,
           "撤销一次恢复: 把恢复历史中的一条（默认最新的一条）放回原处；现在的环境成为一条新的历史，"
           "所以撤销也可以再撤销。",
           {{"version", "V", "目标 SketchUp 版本（必需）"},
            {"dry-run", "", "只列出撤销会换回的文件夹和偏好设置文件，不做任何更改"}},
           {"version"},
           "条目是 tidewell-cli history 列出的名称。SketchUp 正在运行时不会撤销；"
           "任何一步失败都会撤销已做的更改。",
           1},
          RunUndo};
}

}  // namespace tidewell::cli
