/*
 * Runs programs directly on the POSIX system. RunLinuxProgram goes through a shell and collects
 * the output to its end, while StartLinuxProgram spawns without waiting and hands back a process
 * id that EndedBySignal later reaps.
 */
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/linux_programs.h"

extern char** environ;

namespace tidewell::testing {
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quoted text is closed, an escaped quote
    // added and the text reopened: it's becomes 'it'\''s'.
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
  // A program the shell cannot find ends with exit code 127, so it shows up as not succeeded
  // rather than as a throw.
  run.succeeded = ::pclose(pipe) == 0;
  return run;
}

int StartLinuxProgram(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  pid_t pid;
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  return pid;
}

bool EndedBySignal(int pid) {
  int status = 0;
  // Blocks until the program ends and reaps it, so the answer can be had only once per process id.
  return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}

void KillLinuxProgram(int pid) { ::kill(pid, SIGKILL); }

bool RunsAsRoot() { return ::geteuid() == 0; }

}  // namespace tidewell::testing
