// tidewell-cli run as the real program from a test: in a folder of the
// test's, standard error caught in a file there (so it is no terminal).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"

namespace tidewell::testing {

struct CliRun {
  int exit_code;
  std::string out;
  std::string err;
};

// The built tidewell-cli.
const std::string& CliPath();

// Runs tidewell-cli with `arguments` in `folder`; under `wrapper` (a program
// and its arguments that runs the rest) when given.
CliRun RunCli(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
              const std::vector<std::string>& wrapper = {});

// A run's standard output read as JSON; a failed test and null when it is not.
Json JsonOf(const std::string& text);
inline Json JsonOf(const CliRun& run) { return JsonOf(run.out); }

}  // namespace tidewell::testing
