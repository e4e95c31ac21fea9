#include <stdio.h>

#include <stdexcept>

#include "support/linux_programs.h"

namespace tidewell::testing {
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

LinuxProgramRun RunLinuxProgram(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& argument : argv) command += ShellQuoted(argument) + " ";
  FILE* pipe = ::popen((command + "2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  LinuxProgramRun run;
  char buffer[65536];
  for (std::size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, count);
  }
  run.succeeded = ::pclose(pipe) == 0;
  return run;
}

}  // namespace tidewell::testing
