#include "cli/command_line.h"

#include <algorithm>

namespace tidewell::cli {
namespace {

const OptionSpec kCommonOptions[] = {
    {"json", "", "在标准输出上打印机器可读的 JSON 结果"},
    {"progress", "", "总是在标准错误上显示进度条（默认只在终端上显示）"},
    {"no-progress", "", "不显示进度条"},
    {"help", "", "显示本帮助"},
};

const OptionSpec* FindOption(const SubcommandSpec& spec, std::string_view name) {
  for (const OptionSpec& option : spec.options) {
    if (option.name == name) return &option;
  }
  for (const OptionSpec& option : kCommonOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

Error UsageError(const SubcommandSpec& spec, const std::string& text) {
  return Error{text + "\n用法: tidewell-cli " + std::string(spec.name) +
               (spec.operands.empty() ? "" : " " + std::string(spec.operands)) +
               " [选项]；详见 tidewell-cli " + std::string(spec.name) + " --help"};
}

}  // namespace

std::span<const OptionSpec> CommonOptions() { return kCommonOptions; }

Result<ParsedCommandLine> ParseCommandLine(const SubcommandSpec& spec,
                                           std::span<const std::string> arguments) {
  ParsedCommandLine parsed;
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
    if (!argument.starts_with("--")) return UsageError(spec, "未知选项: " + argument);
    const std::size_t equals = argument.find('=');
    const std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = FindOption(spec, name);
    if (option == nullptr) return UsageError(spec, "未知选项: --" + name);
    if (parsed.options.contains(name)) return UsageError(spec, "选项重复: --" + name);
    std::string value;
    if (option->value_name.empty()) {
      if (equals != std::string::npos) return UsageError(spec, "选项 --" + name + " 不带值");
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return UsageError(spec, "选项 --" + name + " 缺少值 " + std::string(option->value_name));
    }
    parsed.options.emplace(name, std::move(value));
  }
  if (parsed.Has("progress") && parsed.Has("no-progress")) {
    return UsageError(spec, "--progress 与 --no-progress 不能同时使用");
  }
  for (std::string_view required : spec.required) {
    if (!parsed.Has(required)) return UsageError(spec, "缺少选项 --" + std::string(required));
  }
  if (parsed.operands.size() < spec.operand_count) {
    return UsageError(spec, "缺少参数 " + std::string(spec.operands));
  }
  if (parsed.operands.size() > spec.operand_count) {
    return UsageError(spec, "多余的参数: " + parsed.operands[spec.operand_count]);
  }
  return parsed;
}

std::string HelpText(const SubcommandSpec& spec) {
  std::string text = "用法: tidewell-cli " + std::string(spec.name);
  if (!spec.operands.empty()) text += " " + std::string(spec.operands);
  text += " [选项]\n\n" + std::string(spec.summary) + "\n\n选项:\n";
  const auto add = [&text](const OptionSpec& option) {
    std::string left = "  --" + std::string(option.name);
    if (!option.value_name.empty()) left += " " + std::string(option.value_name);
    if (left.size() < 26) left.resize(26, ' ');
    text += left + " " + std::string(option.help) + "\n";
  };
  for (const OptionSpec& option : spec.options) add(option);
  for (const OptionSpec& option : kCommonOptions) add(option);
  if (!spec.details.empty()) text += "\n" + std::string(spec.details) + "\n";
  return text;
}

}  // namespace tidewell::cli
