// Runs a Linux program for a test and catches what it prints: the independent
// readers that round-trip tests check archives with (Python's zipfile, Info-ZIP's
// unzip). Under Wine the program runs on the Linux side, through
// tests/wine/unix_helper.py; a path argument in Windows form is handed over
// as the Linux path of the same file.
#pragma once

#include <string>
#include <vector>

namespace tidewell::testing {

struct LinuxProgramRun {
  std::string output;  // standard output, then standard error
  bool succeeded = false;  // ran and exited 0
};

// Throws when the program cannot be started at all.
LinuxProgramRun RunLinuxProgram(const std::vector<std::string>& argv);

// Starts a program and returns its process id without waiting; throws when
// it cannot be started. Linux only (Ability::kLinuxPrograms).
int StartLinuxProgram(const std::vector<std::string>& argv);
// Waits for a program StartLinuxProgram started: whether a signal ended it.
bool EndedBySignal(int pid);
// Ends a program StartLinuxProgram started at once (SIGKILL).
void KillLinuxProgram(int pid);
// Whether the tests run as root, who may run programs as another user.
bool RunsAsRoot();

}  // namespace tidewell::testing
