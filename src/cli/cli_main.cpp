// tidewell-cli: the program's command line, for people and scripts.
//
//   tidewell-cli invoke NAME [ARGS_JSON] [COMMAND_LINE...]
//   tidewell-cli versions | backup | inspect | verify | restore [...]
//
// `invoke` runs one command through the same dispatcher as the window and
// prints the answer the page would receive as one line of JSON (the result,
// or the error text as a JSON string); it exits 0 on success, 1 on failure.
// Arguments after ARGS_JSON become the command line get_cli_args reports.
// Tests, benchmarks and automation rely on exactly this.
//
// The other subcommands are described in subcommands.h; their exit statuses
// are those of command_line.h.
#include <cerrno>
#include <cstdio>
#include <future>
#include <iostream>
#include <streambuf>
#include <utility>

#include "base/json.h"
#include "cli/cli_main.h"
#include "cli/cli_output.h"
#include "cli/command_line.h"
#include "cli/subcommands.h"
#include "platform/local_time.h"
#include "platform/system_error.h"
#include "shell/command_table.h"
#include "shell/program_self_check.h"
#include "update/self_check.h"

namespace {

using namespace tidewell;

constexpr char kInvokeUsage[] = "用法: tidewell-cli invoke NAME [ARGS_JSON] [COMMAND_LINE...]\n";

std::string OverviewText() {
  std::string text =
      "用法: tidewell-cli <子命令> [选项]\n\n"
      "在不同的 SketchUp 安装之间迁移工作环境（插件、快捷键、偏好设置、模板与样式）。\n\n子命令:\n";
  for (const cli::Subcommand& subcommand : cli::AllSubcommands()) {
    std::string name = "  " + std::string(subcommand.syntax.name);
    name.resize(12, ' ');
    text += name +
            std::string(subcommand.syntax.summary.substr(
                0, subcommand.syntax.summary.find("。") + std::string_view("。").size())) +
            "\n";
  }
  text +=
      "  invoke    以 JSON 调用窗口所用的命令（供测试与自动化）\n\n"
      "每个子命令的说明: tidewell-cli <子命令> --help\n"
      "退出状态: 0 成功；1 失败（check: 不一致）；2 用法错误；3 verify 发现问题（check: 档案损坏）；\n"
      "4 check 无法检查；5 SketchUp 仍在运行；6 档案摘要与 --sha256 不符。\n";
  return text;
}

int Invoke(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << kInvokeUsage;
    return cli::kExitUsage;
  }
  const std::string name = argv[2];
  Json arguments = Json::object();
  if (argc > 3) {
    auto parsed = ParseJson(argv[3]);
    if (!parsed.ok()) {
      std::cerr << "ARGS_JSON is not valid JSON: " << parsed.message() << "\n" << kInvokeUsage;
      return cli::kExitUsage;
    }
    arguments = std::move(*parsed);
  }

  CommandContext context;
  context.command_line.push_back(argv[0]);
  for (int i = 4; i < argc; ++i) context.command_line.push_back(argv[i]);

  CommandAnswer answer;
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    answer = Dispatch(name, arguments, context);
  } else if (command->thread == CommandThread::kBackground) {
    // Background commands run off the main thread, as in the window.
    answer = std::async(std::launch::async, [&] {
               return RunCommand(*command, arguments, context);
             }).get();
  } else {
    answer = RunCommand(*command, arguments, context);
  }
  std::cout << CompactJsonText(answer.value) << std::endl;
  if (auto after = std::exchange(context.after_answer, nullptr)) after();
  return answer.ok ? 0 : 1;
}

int RunSubcommand(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "invoke") return Invoke(argc, argv);
  if (first == kSelfCheckOption && argc == 2) return RunSelfCheck(std::cout, {});
  if (first == "--help" || first == "-h" || first == "help") {
    std::cout << OverviewText();
    return cli::kExitSuccess;
  }
  for (const cli::Subcommand& subcommand : cli::AllSubcommands()) {
    if (subcommand.syntax.name != first) continue;
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    auto parsed = cli::ParseCommandLine(subcommand.syntax, arguments);
    if (!parsed.ok()) {
      std::cerr << "用法错误: " << parsed.message() << std::endl;
      return cli::kExitUsage;
    }
    if (parsed->help) {
      std::cout << cli::HelpText(subcommand.syntax);
      return cli::kExitSuccess;
    }
    return subcommand.run(*parsed, cli::CliOutput(*parsed));
  }
  std::cerr << (first.empty() ? std::string("用法错误: 缺少子命令")
                              : "用法错误: 未知子命令 " + std::string(first))
            << "\n\n"
            << OverviewText();
  return cli::kExitUsage;
}

// Standard output that remembers why writing it first failed (the system
// error number is gone by the time the program ends). It passes everything
// on to the stream's own buffer: stdio, or on a Windows console the one that
// writes characters (cli/console.h).
class CheckedStandardOutput final : public std::streambuf {
 public:
  explicit CheckedStandardOutput(std::streambuf& target) : target_(target) {}
  bool failed() const { return failed_; }
  int error() const { return error_; }
  int sync() override {
    errno = 0;
    if (target_.pubsync() != 0) Fail();
    return failed_ ? -1 : 0;
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    errno = 0;
    const std::streamsize written = target_.sputn(data, size);
    if (written != size) Fail();
    return written;
  }

 private:
  void Fail() {
    if (!failed_) error_ = errno;
    failed_ = true;
  }
  std::streambuf& target_;
  bool failed_ = false;
  int error_ = 0;
};

// Output that never reached its file (a full disk, a closed pipe) turns a
// success into a failure: a script must not take an empty answer for one.
int WithCheckedOutput(int (*body)(int, char**), int argc, char** argv) {
  std::streambuf* const original = std::cout.rdbuf();
  CheckedStandardOutput output(*original);
  std::cout.rdbuf(&output);
  const int status = body(argc, argv);
  std::cout.flush();
  output.sync();
  std::cout.rdbuf(original);
  if (!output.failed()) return status;
  std::cerr << "错误: 写入标准输出失败"
            << (output.error() != 0 ? ": " + SystemErrorText(output.error()) : std::string())
            << std::endl;
  return status == cli::kExitSuccess ? cli::kExitFailure : status;
}

}  // namespace

int tidewell::CliMain(int argc, char** argv) {
  ReadTimeZoneOnce();
  return WithCheckedOutput(RunSubcommand, argc, argv);
}
