// `inspect` and `verify`: what an archive says it holds, and whether all of
// it can be read back.
#include "base/path_text.h"
#include "cli/subcommands.h"
#include "restore/archive_extensions.h"
#include "restore/archive_inspection.h"
#include "restore/archive_verification.h"

namespace tidewell::cli {
namespace {

// Absent and null members give the fallback, but an empty string is returned as it is. Any other
// type comes back as compact JSON, so a count stored as the number 12 reads "12".
std::string TextOr(const Json& object, const char* key, std::string fallback) {
  const auto member = object.find(key);
  if (member == object.end() || member->is_null()) return fallback;
  if (member->is_string()) return member->get<std::string>();
  return CompactJsonText(*member);
}

// Only a JSON true counts; the number 1 and the string "true" are taken as false.
bool IsTrue(const Json& object, const char* key) {
  const auto member = object.find(key);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

// The names the restore screen gives the programs that write archives.
std::string CreatorName(const Json& manifest) {
  // A missing creator and an empty one get the same label; a name not matched below is shown as
  // written.
  const std::string creator = TextOr(manifest, "creator", "");
  if (creator.empty()) return "未知引擎";
  if (creator == "Quorvel Manager") return "澈岭集";
  if (creator == "Quorvel Sync") return "环境同步工具";
  return creator;
}

// The restore screen's cells, as lines.
void PrintManifest(const Json& manifest, const CliOutput& output) {
  // A missing or malformed payload becomes an empty object, so the lookups below need no further
  // checks and every part prints as not included.
  const Json payload = manifest.contains("payload") && manifest["payload"].is_object()
                           ? manifest["payload"]
                           : Json::object();
  output.Line("系统引擎: " + CreatorName(manifest) + " " + TextOr(manifest, "creator_version", ""));
  output.Line("来源版本: SketchUp " + TextOr(manifest, "su_version", ""));
  output.Line("创建时间: " + TextOr(manifest, "created_at", "-"));
  // `text` is built before the flag is looked at, and shown only when the flag is true. A "?"
  // therefore means the part is included but its count is missing.
  const auto part = [&](const char* label, const char* flag, const std::string& text) {
    output.Line(std::string(label) + ": " + (IsTrue(payload, flag) ? text : "未包含"));
  };
  part("包含插件", "has_plugins", TextOr(payload, "plugins_count", "?") + " 个第三方插件");
  part("包含快捷键", "has_shortcuts", TextOr(payload, "shortcuts_count", "?") + " 个系统快捷键");
  const auto env = payload.find("env_count");
  // A count that is absent, zero or not a number leaves just the system settings in the line.
  // Reading it as a double covers integers and fractions alike.
  const bool some_env = env != payload.end() && env->is_number() && env->get<double>() > 0;
  part("偏好与模板", "has_env",
       some_env ? "系统设置 + " + CompactJsonText(*env) + " 个模板/样式" : "系统设置");
  const std::string description = TextOr(manifest, "description", "");
  output.Line("备注说明: " + (description.empty() ? std::string("无备注说明") : description));
}

// Only the shortcuts line depends on a flag here. The plugins, preferences and remarks lines are
// fixed text, printed whatever the metadata holds.
void PrintLegacyMetadata(const Json& metadata, const CliOutput& output) {
  output.Line("系统引擎: 澈岭集 " + TextOr(metadata, "manager_version", "未知版本"));
  output.Line("来源版本: SketchUp " + TextOr(metadata, "sketchup_version", "未知"));
  output.Line("创建时间: " + TextOr(metadata, "created_at", "-"));
  output.Line("包含插件: 包含");
  output.Line(std::string("包含快捷键: ") +
              (IsTrue(metadata, "includes_shortcuts") ? "包含" : "未包含"));
  output.Line("偏好与模板: 未包含");
  output.Line("备注说明: 澈岭集旧版备份文件，将使用兼容模式恢复，需要网络连接支持。");
}

// One line per item of the archive's Plugins tree: what it registers and
// what it is made of.
Json PrintExtensions(const std::vector<ExtensionItem>& items, const CliOutput& output) {
  // Prints and collects in one pass, so the JSON list has the same items in the same order as the
  // text.
  Json listed = Json::array();
  output.Line(items.empty() ? "插件清单: 无" : "插件清单: " + std::to_string(items.size()) + " 项");
  for (const ExtensionItem& item : items) {
    const LoaderRegistration& registered = item.registration;
    // The registered display name leads, with the item's own name in parentheses after it; without
    // a display name the item's name stands alone.
    std::string line = "  " + registered.display_name.value_or(item.name);
    if (registered.display_name) line += " (" + item.name + ")";
    if (registered.version) line += " 版本 " + *registered.version;
    if (registered.creator) line += "，作者 " + *registered.creator;
    if (!item.loader) line += "，无加载文件";
    if (item.encrypted) line += "，已加密";
    if (item.compiled) {
      std::string rubies;
      // The separator goes before each version but the first: 2.7 and 3.2 become "2.7、3.2". With
      // no known version the parentheses are left out.
      for (const std::string& ruby : item.ruby_versions) rubies += (rubies.empty() ? "" : "、") + ruby;
      line += rubies.empty() ? "，含编译部分" : "，含编译部分 (Ruby " + rubies + ")";
    }
    output.Line(line);
    listed.push_back(ExtensionItemJson(item));
  }
  return listed;
}

// Prints the description first and the extension list second, then gives the combined JSON as the
// result. If reading the extensions fails, the description lines have already been passed to the
// output, but no result follows.
int RunInspect(const ParsedCommandLine& command_line, const CliOutput& output) {
  const std::filesystem::path archive = PathFromUtf8(command_line.operands.front());
  auto info = ReadBackupInfo(RealFileSystem(), archive);
  if (!info.ok()) return output.Failure(info.message());
  const Json& data = (*info)["data"];
  // Data of any other type is shown as an empty description, so the cells print their fallbacks
  // instead of the command failing.
  const Json document = data.is_object() ? data : Json::object();
  if ((*info)["engine"] == "v1") {
    PrintLegacyMetadata(document, output);
  } else {
    PrintManifest(document, output);
  }
  auto extensions = ReadArchiveExtensions(RealFileSystem(), archive);
  if (!extensions.ok()) return output.Failure(extensions.message());
  (*info)["extensions"] = PrintExtensions(*extensions, output);
  output.Result(*info);
  return kExitSuccess;
}

// Separates two outcomes: an archive that cannot be checked at all ends in Failure, while one that
// was read but has faulty entries still gives a full result with its own exit status.
int RunVerify(const ParsedCommandLine& command_line, const CliOutput& output) {
  auto bar = output.MakeProgressBar("校验");
  auto verification = VerifyArchive(RealFileSystem(), PathFromUtf8(command_line.operands.front()), bar.get());
  // The bar may be null. It is finished before the error check so that both the failure message
  // and the report come after it.
  if (bar) bar->Finish();
  if (!verification.ok()) return output.Failure(verification.message());

  Json problems = Json::array();
  for (const EntryProblem& problem : verification->problems) {
    // An empty entry name marks a problem of the archive as a whole: a label in the text, null in
    // the JSON.
    output.Line((problem.entry.empty() ? std::string("(档案)") : problem.entry) + ": " +
                problem.problem);
    problems.push_back({{"entry", problem.entry.empty() ? Json(nullptr) : Json(problem.entry)},
                        {"problem", problem.problem}});
  }
  const bool sound = verification->problems.empty();
  // With two problems this reads "发现 2 个问题，" and then the totals; the totals are printed in both
  // outcomes.
  output.Line((sound ? "档案完好: " : "发现 " + std::to_string(problems.size()) + " 个问题，") +
              std::to_string(verification->entries) + " 个文件，" + SizeText(verification->bytes) +
              (sound ? "，全部可以读出。" : "。"));
  output.Result({{"ok", sound},
                 {"entries", verification->entries},
                 {"bytes", verification->bytes},
                 {"problems", problems}});
  return sound ? kExitSuccess : kExitProblemsFound;
}

}  // namespace

// The overview of all subcommands shows the summary only up to its first "。", so an earlier full
// stop would shorten it there.
Subcommand InspectSubcommand() {
  return {{"inspect",
           "ARCHIVE",
           1,
           "显示档案的信息，与恢复界面所显示的相同: "
           "系统引擎、来源版本、创建时间、包含的部分与数量、备注说明；"
           "再列出插件清单: 每个插件的名称、版本、作者，是否加密，是否含编译部分及其 Ruby 版本"
           "（只读取加载文件的文字，不运行任何插件）。",
           {},
           {},
           "--json 打印 read_backup_info 的结果 {\"data\": 描述文档, \"engine\": \"v2\" 或 "
           "\"v1\"}，另加 \"extensions\": 插件清单。"},
          RunInspect};
}

// The exit statuses in this help text must stay in step with what RunVerify returns.
Subcommand VerifySubcommand() {
  return {{"verify",
           "ARCHIVE",
           1,
           "逐个读出档案中的每个条目（与恢复使用同一读取器），检查大小与 CRC 校验和以及条目路径，"
           "按条目名报告每一个问题。",
           {},
           {},
           "退出状态: 0 档案完好；3 发现问题；1 无法打开或不是 ZIP 档案；2 用法错误。"},
          RunVerify};
}

}  // namespace tidewell::cli
