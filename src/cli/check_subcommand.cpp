// `check`: whether this workstation already holds what restoring an archive
// would leave, asked of the restore's own plan, by content. Changes nothing
// and does not wait for the restore lock: a fleet tool asks it on every run.
#include <set>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "cli/subcommands.h"
#include "cli/unattended.h"
#include "environment/extension_inventory.h"
#include "restore/archive_extensions.h"
#include "restore/restore_comparison.h"

namespace tidewell::cli {
namespace {

// Per folder, at most this many files are named in the text output.
constexpr std::size_t kShownFiles = 10;

// These words are the "kind" values in the JSON output, so changing one changes what scripts read.
// Note that kReplaced is written as "changed".
const char* ChangeName(PlannedFileChange::Kind kind) {
  switch (kind) {
    case PlannedFileChange::Kind::kAdded:
      return "added";
    case PlannedFileChange::Kind::kReplaced:
      return "changed";
    case PlannedFileChange::Kind::kRemoved:
      return "removed";
  }
  return "";
}

// Null keeps an absent text apart from an empty one.
Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A preference's value (compact JSON text) as JSON.
Json ValueJson(const std::optional<std::string>& value) {
  // A missing value and a stored JSON null both come out as null. Text that does not parse is
  // passed on as a plain string, so the difference stays visible.
  if (!value) return nullptr;
  auto parsed = ParseJson(*value);
  return parsed.ok() ? *parsed : Json(*value);
}

// A loader of the Plugins folder, read as far as the inventory reads one.
std::optional<std::string> LoaderOnDisk(const std::filesystem::path& file) {
  auto opened = RealFileSystem().OpenForReading(file);
  if (!opened.ok()) return std::nullopt;
  // The buffer starts at the size limit and is cut to what was read; a longer file is truncated
  // there without an error.
  std::string text(kMaxLoaderTextSize, '\0');
  std::size_t have = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the buffer is full or a
  // read of 0 marks the end.
  while (have < text.size()) {
    auto read = (*opened)->Read(text.data() + have, text.size() - have);
    if (!read.ok()) return std::nullopt;
    if (*read == 0) break;
    have += *read;
  }
  text.resize(have);
  return text;
}

}  // namespace

// Finds the extensions that restoring would delete outright. The plan's removed files are grouped
// into items by the inventory, then built-in items and those the archive also carries are dropped.
// An extension that merely loses an old file to the archive's copy is thus not listed.
std::vector<ExtensionItem> RemovedOwnExtensions(const RestorePlan& differences,
                                                const std::filesystem::path& plugins,
                                                const std::filesystem::path& archive) {
  std::vector<std::string> removed;
  for (const FolderReplacementStep& step : differences.folders) {
    // Compares the paths as text after normalizing, so "a/./Plugins" matches "a/Plugins"; links on
    // disk are not resolved.
    if (step.target.lexically_normal() != plugins.lexically_normal()) continue;
    for (const PlannedFileChange& change : step.changes) {
      if (change.kind == PlannedFileChange::Kind::kRemoved) removed.push_back(change.path);
    }
  }
  // With nothing removed there is no need to open the archive.
  if (removed.empty()) return {};
  std::set<std::string> carried;
  if (auto items = ReadArchiveExtensions(RealFileSystem(), archive); items.ok()) {
    for (const ExtensionItem& item : *items) carried.insert(item.name);
  }
  // The inventory works from relative paths and asks for loader text through this callback. The
  // text comes from the local folder, where the files to be removed still are.
  std::vector<ExtensionItem> own = TakeExtensionInventory(removed, [&](const std::string& loader) {
    return LoaderOnDisk(plugins / PathFromUtf8(loader));
  });
  std::erase_if(
      own, [&](const ExtensionItem& item) { return item.built_in || carried.contains(item.name); });
  return own;
}

// Writes the text and builds the JSON side by side. The text names at most kShownFiles changes per
// folder or preference file, while the JSON holds all of them. The caller adds its own members to
// the returned object.
Json PrintDifferences(const RestorePlan& differences, const std::vector<ExtensionItem>& own,
                      const CliOutput& output) {
  Json folders = Json::array();
  for (const FolderReplacementStep& step : differences.folders) {
    // Indexed by the numeric value of the kind: the line below needs kAdded, kReplaced and
    // kRemoved to be 0, 1 and 2, and a further kind would need a larger array.
    std::size_t counts[3] = {0, 0, 0};
    for (const PlannedFileChange& change : step.changes) ++counts[static_cast<int>(change.kind)];
    output.Line(PathText(step.target) + ": 缺少 " + std::to_string(counts[0]) + " 个文件，" +
                std::to_string(counts[1]) + " 个内容不同，多出 " + std::to_string(counts[2]) +
                " 个");
    Json changes = Json::array();
    std::size_t shown = 0;
    for (const PlannedFileChange& change : step.changes) {
      if (shown < kShownFiles) {
        const char* mark = change.kind == PlannedFileChange::Kind::kAdded      ? "  + "
                           : change.kind == PlannedFileChange::Kind::kReplaced ? "  ~ "
                                                                               : "  - ";
        output.Line(mark + change.path);
        ++shown;
      }
      Json item = {{"kind", ChangeName(change.kind)}, {"path", change.path}};
      // An added file has no old size and a removed one no new size; the member is left out, not
      // set to 0.
      if (change.kind != PlannedFileChange::Kind::kAdded) item["old_size"] = change.old_size;
      if (change.kind != PlannedFileChange::Kind::kRemoved) item["new_size"] = change.new_size;
      changes.push_back(std::move(item));
    }
    // With 13 changes, 10 are named and this line reports the other 3.
    if (step.changes.size() > shown) {
      output.Line("  …另有 " + std::to_string(step.changes.size() - shown) +
                  " 处（--json 列出全部）");
    }
    folders.push_back({{"target", PathText(step.target)}, {"changes", changes}});
  }
  Json removed = Json::array();
  for (const ExtensionItem& item : own) {
    const std::string name = item.registration.display_name.value_or(item.name);
    output.Line("  ! 插件 " + name +
                (item.registration.display_name ? " (" + item.name + ")" : "") +
                " 是本机自行添加的，档案里没有它: 恢复会把它删除");
    removed.push_back({{"name", item.name},
                       {"display_name", OrNull(item.registration.display_name)},
                       {"version", OrNull(item.registration.version)}});
  }
  Json files = Json::array();
  for (const FileRewriteStep& step : differences.files) {
    output.Line(PathText(step.file) + ": " + std::to_string(step.changes.size()) + " 项设置不同");
    Json changes = Json::array();
    // The loop runs over all changes, as the JSON needs each one; only the printing stops at the
    // limit.
    for (std::size_t i = 0; i < step.changes.size(); ++i) {
      const PlannedPreferenceChange& change = step.changes[i];
      if (i < kShownFiles) output.Line("  " + change.key);
      changes.push_back({{"key", change.key},
                         {"current", ValueJson(change.old_value)},
                         {"archive", ValueJson(change.new_value)}});
    }
    if (step.changes.size() > kShownFiles) {
      output.Line("  …另有 " + std::to_string(step.changes.size() - kShownFiles) +
                  " 项（--json 列出全部）");
    }
    files.push_back({{"file", PathText(step.file)}, {"changes", changes}});
  }
  return {{"folders", folders}, {"preference_files", files}, {"removed_own_extensions", removed}};
}

// Usage errors take their status from UsageFailure. For the rest, Failure only reports the message
// and its own return value is dropped in favour of the caller's more specific status.
int FailWith(const CliOutput& output, int status, std::string_view message) {
  if (status == kExitUsage) return output.UsageFailure(message);
  (void)output.Failure(message);
  return status;
}

namespace {

// Goes from cheap to costly: the options are checked first, then the archive is fetched, the
// target version checked and the plan compared. A contradictory command line is thus refused
// before any download.
int RunCheck(const ParsedCommandLine& command_line, const CliOutput& output) {
  auto parts = ReadParts(command_line);
  if (!parts.ok()) return output.UsageFailure(parts.message());
  if (command_line.Has("only") && command_line.Has("except")) {
    return output.UsageFailure(kOnlyWithExcept);
  }
  SourceFailure failure;
  // `failure` is read only when no source comes back; it carries the exit status along with the
  // message. `source` stays in scope to the end because the plan, the removed extensions and the
  // compatibility list all use its path.
  auto source = GetArchive(command_line, output, kExitNotChecked, failure);
  if (!source) return FailWith(output, failure.exit_status, failure.message);
  const std::string& version = command_line.Value("version");
  const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
  // A version that is not installed is reported as "not checked", so a script does not mistake it
  // for a workstation that differs.
  if (Status installed = CheckRestoreTarget(locations, version); !installed.ok()) {
    return FailWith(output, kExitNotChecked, installed.message());
  }
  RestoreRequest request{source->path, version, *parts};
  // Narrows the request to the chosen items before planning, so the comparison covers only those.
  if (Status chosen = ChooseItemsFromCommandLine(command_line, request); !chosen.ok()) {
    return FailWith(output, kExitNotChecked, "无法检查: " + chosen.message());
  }
  auto differences = PlanDifferences(request, locations, RealFileSystem());
  if (!differences.ok()) {
    return FailWith(
        output, differences.kind() == ErrorKind::kDamaged ? kExitProblemsFound : kExitNotChecked,
        "无法检查: " + differences.message());
  }
  const bool matches = HoldsNoDifference(*differences);
  output.Line(matches ? "一致: SketchUp " + version + " 已经是档案 " + source->shown +
                            " 恢复后的样子，无需恢复。"
                      : "不一致: 把档案 " + source->shown + " 恢复到 SketchUp " + version +
                            " 会改变以下内容:");
  std::vector<ExtensionItem> own;
  // Skipped when everything matches, which saves reading the archive and the local loaders again,
  // and when the version has no roaming folder to look in.
  if (const auto roaming = locations.RoamingDataFolder(version); roaming && !matches) {
    own = RemovedOwnExtensions(*differences, *roaming / "Plugins", source->path);
  }
  Json shown = PrintDifferences(*differences, own, output);
  shown["matches"] = matches;
  shown["version"] = version;
  shown["archive"] = source->shown;
  shown["archive_sha256"] = source->sha256;
  // Without the plugins part the "extensions" member is absent from the JSON, not empty.
  if (parts->plugins) shown["extensions"] = PrintCompatibility(source->path, version, output);
  output.Result(shown);
  // A difference is an answer, not an error: the result is already out, and the status alone tells
  // a script whether to restore.
  return matches ? kExitSuccess : kExitDiffers;
}

}  // namespace

// "version" appears twice, once with its help text and once in the list of required options. The
// statuses in the help must match those RunCheck returns.
Subcommand CheckSubcommand() {
  return {
      {"check",
       "ARCHIVE",
       1,
       "检查本机的 SketchUp 是否已经是把档案恢复后的样子（按文件内容与设置的值比较，"
       "不看修改时间），不做任何更改，也不等待正在进行的恢复。",
       {{"version", "V", "目标 SketchUp 版本（必需）"},
        {"parts", "LIST", "检查哪些部分: plugins,shortcuts,env（默认全部；档案没有的部分跳过）"},
        {"only", "NAME", "只检查档案中这个插件、模板或样式（可多次给出；名称或插件的显示名）", true},
        {"except", "NAME", "检查插件、模板和样式时跳过这一项（可多次给出）", true},
        {"sha256", "HEX", "档案必须具有的 SHA-256 摘要；不符时退出状态 6"}},
       {"version"},
       "ARCHIVE 可以是文件，也可以是 https:// 地址（下载到私有临时文件夹，用后删除；"
       "不接受 http://）。\n"
       "文字输出简要列出不同之处，--json 列出全部，并给出每个插件在目标版本中的兼容性。\n"
       "退出状态: 0 一致；1 不一致；2 用法错误；3 档案损坏；4 无法检查（没有这个版本、"
       "文件夹无法读取、下载失败等）；6 档案摘要与 --sha256 不符。"},
      RunCheck};
}

}  // namespace tidewell::cli
