#include "cli/cli_output.h"

#include <unistd.h>

#include <iostream>

namespace tidewell::cli {

CliOutput::CliOutput(const ParsedCommandLine& command_line)
    : json_(command_line.Has("json")),
      progress_(command_line.Has("progress") ||
                (!command_line.Has("no-progress") && isatty(STDERR_FILENO) == 1)) {}

void CliOutput::Line(std::string_view text) const {
  if (!json_) std::cout << text << "\n";
}

void CliOutput::Result(const Json& value) const {
  if (json_) std::cout << CanonicalJsonText(value) << std::endl;
}

int CliOutput::Failure(std::string_view message) const {
  std::cout.flush();
  std::cerr << "错误: " << message << std::endl;
  if (json_) std::cout << CompactJsonText(Json{{"error", std::string(message)}}) << std::endl;
  return kExitFailure;
}

int CliOutput::UsageFailure(std::string_view message) const {
  std::cerr << "用法错误: " << message << std::endl;
  return kExitUsage;
}

std::unique_ptr<ProgressBar> CliOutput::MakeProgressBar(std::string label) const {
  if (!progress_) return nullptr;
  return std::make_unique<ProgressBar>(stderr, std::move(label));
}

}  // namespace tidewell::cli
