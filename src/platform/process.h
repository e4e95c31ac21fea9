// Starting other programs.
//
// A program is named by its file name. On Linux it is found on the search
// path. On Windows a bare name is one of Windows' own tools, started from the
// system folder by full path and never searched for (a program of that name in
// the current or the program's folder never runs); see
// command_line_windows.h. Arguments travel as a vector and reach the program
// unchanged (never through a shell; cmd and explorer on Windows, which parse
// their command lines by their own rules, get theirs as the caller quoted
// them).
// Children get no console window on Windows and /dev/null as standard input
// and standard error on POSIX. The interface exists so tests can record the
// command lines or make a program fail to start.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"

namespace tidewell {

struct ProcessOutput {
  int exit_code = 0;  // 128 + signal number when the child was killed
  std::string standard_output;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs `argv` and waits for it to end, collecting its standard output. Fails
  // only when the program cannot be started; its exit code is the caller's
  // business.
  virtual Result<ProcessOutput> Run(const std::vector<std::string>& argv) = 0;

  // Run, for a program that might never end (one just downloaded): a child
  // still running after `limit` is killed, together with what it started
  // (its process group on POSIX, its job object on Windows), and the answer
  // is a failure naming the limit. A runner without a way to stop a child
  // runs it like Run.
  virtual Result<ProcessOutput> RunWithin(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit) {
    (void)limit;
    return Run(argv);
  }

  // Starts `argv` in its own session and returns at once; the child is never
  // waited for by the caller and outlives this process.
  virtual Status StartDetached(const std::vector<std::string>& argv) = 0;
};

// The real implementation. Thread-safe.
ProcessRunner& RealProcessRunner();

}  // namespace tidewell
