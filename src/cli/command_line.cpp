/*
 * Checks the arguments of one subcommand against its syntax table and builds its help text from
 * the same table. Parsing is one left-to-right pass that stops at the first misfit; checks that
 * need the whole line, such as conflicting options, required options and the operand count, follow
 * it. A failure carries both the reason and the usage line.
 */
#include "cli/command_line.h"

#include <algorithm>

namespace tidewell::cli {
namespace {

const OptionSyntax kCommonOptions[] = {
    {"json", "", "在标准输出上打印机器可读的 JSON 结果"},
    {"progress", "", "总是在标准错误上显示进度条（默认只在终端上显示）"},
    {"no-progress", "", "不显示进度条"},
    {"help", "", "显示本帮助"},
};

// The subcommand's own options are searched first, so one of them would win over a common option
// of the same name. The result points into `syntax` or the static table, so it must not outlive
// `syntax`.
const OptionSyntax* FindOption(const SubcommandSyntax& syntax, std::string_view name) {
  for (const OptionSyntax& option : syntax.options) {
    if (option.name == name) return &option;
  }
  for (const OptionSyntax& option : kCommonOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

Error UsageError(const SubcommandSyntax& syntax, const std::string& text) {
  return Error{text + "\n用法: tidewell-cli " + std::string(syntax.name) +
               (syntax.operands.empty() ? "" : " " + std::string(syntax.operands)) +
               " [选项]；详见 tidewell-cli " + std::string(syntax.name) + " --help"};
}

}  // namespace

std::span<const OptionSyntax> CommonOptions() { return kCommonOptions; }

Result<ParsedCommandLine> ParseCommandLine(const SubcommandSyntax& syntax,
                                           std::span<const std::string> arguments) {
  ParsedCommandLine parsed;
  // Scanned before parsing so that help works on an otherwise invalid line. This also matches
  // after `--` and where an option's value would stand.
  if (std::any_of(arguments.begin(), arguments.end(),
                  [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    parsed.help = true;
    return parsed;
  }
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (!argument.starts_with("--")) return UsageError(syntax, "未知选项: " + argument);
    const std::size_t equals = argument.find('=');
    // For `--version=2024`, `equals` is 9, so the name is the 7 characters from index 2.
    const std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSyntax* option = FindOption(syntax, name);
    if (option == nullptr) return UsageError(syntax, "未知选项: --" + name);
    if (parsed.options.contains(name) && !option->repeatable) {
      return UsageError(syntax, "选项重复: --" + name);
    }
    std::string value;
    if (option->value_name.empty()) {
      // The `=` itself decides, so `--json=` is refused even though nothing follows it.
      if (equals != std::string::npos) return UsageError(syntax, "选项 --" + name + " 不带值");
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken as it stands, even if it starts with `-`; advancing `i` keeps
      // the loop from reading it a second time.
      value = arguments[++i];
    } else {
      return UsageError(syntax, "选项 --" + name + " 缺少值 " + std::string(option->value_name));
    }
    if (option->repeatable) parsed.repeated[name].push_back(value);
    // `emplace` leaves an existing key alone, which keeps the first value of a repeatable option.
    // The move has to come after the `push_back` above, which still needs the text.
    parsed.options.emplace(name, std::move(value));
  }
  if (parsed.Has("progress") && parsed.Has("no-progress")) {
    return UsageError(syntax, "--progress 与 --no-progress 不能同时使用");
  }
  for (std::string_view required : syntax.required) {
    if (!parsed.Has(required)) return UsageError(syntax, "缺少选项 --" + std::string(required));
  }
  if (parsed.operands.size() < syntax.operand_count) {
    return UsageError(syntax, "缺少参数 " + std::string(syntax.operands));
  }
  if (parsed.operands.size() > syntax.operand_count + syntax.optional_operands) {
    // The first surplus operand is named: with no required and one optional operand, `a b` reports
    // index 1, `b`.
    return UsageError(syntax, "多余的参数: " +
                                  parsed.operands[syntax.operand_count + syntax.optional_operands]);
  }
  return parsed;
}

std::string HelpText(const SubcommandSyntax& syntax) {
  std::string text = "用法: tidewell-cli " + std::string(syntax.name);
  if (!syntax.operands.empty()) text += " " + std::string(syntax.operands);
  text += " [选项]\n\n" + std::string(syntax.summary) + "\n\n选项:\n";
  const auto add = [&text](const OptionSyntax& option) {
    std::string left = "  --" + std::string(option.name);
    if (!option.value_name.empty()) left += " " + std::string(option.value_name);
    // `  --json` has 8 bytes and gets 18 spaces; a longer left part is not cut and just pushes its
    // help text to the right.
    if (left.size() < 26) left.resize(26, ' ');
    text += left + " " + std::string(option.help) + "\n";
  };
  for (const OptionSyntax& option : syntax.options) add(option);
  for (const OptionSyntax& option : kCommonOptions) add(option);
  if (!syntax.details.empty()) text += "\n" + std::string(syntax.details) + "\n";
  return text;
}

}  // namespace tidewell::cli
