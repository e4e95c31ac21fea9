/*
 * Runs the built command-line program through a shell in a chosen folder, then hands back its exit
 * code, output and error text for tests to compare or parse.
 */
#include "support/cli_program.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/process.h"
#include "support/temp_tree.h"

namespace tidewell::testing {

const std::string& CliPath() {
  static const std::string cli = std::string(TIDEWELL_BINARY_DIR) + "/tidewell-cli";
  return cli;
}

CliRun RunCli(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
              const std::vector<std::string>& wrapper) {
  // A name of its own, so runs side by side in one folder keep theirs apart.
  static std::atomic<int> runs = 0;
  const std::string error_file = ".cli-stderr-" + std::to_string(++runs);
  // The shell takes the folder as $0 and the error file's name as $1; shift drops that name, so
  // "$@" is the wrapper, the program and its arguments, unchanged by quoting. The exec puts the
  // program in the shell's place, so the exit code is its own.
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "cd \"$0\" && f=$1 && shift && exec \"$@\" 2>\"$f\"",
                                   folder.string(), error_file};
  argv.insert(argv.end(), wrapper.begin(), wrapper.end());
  argv.push_back(CliPath());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessOutput output = RealProcessRunner().Run(argv).value();
  CliRun run{output.exit_code, output.standard_output, ReadFileBytes(folder / error_file)};
  std::filesystem::remove(folder / error_file);
  return run;
}

Json JsonOf(const std::string& text) {
  auto parsed = ParseJson(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Json();
}

}  // namespace tidewell::testing
