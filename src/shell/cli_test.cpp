// The command-line contract that tests, benchmarks and automation rely on:
// one line of JSON on standard output, exit 0 on success and 1 on failure.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/linux_programs.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

// Also expected back in the get_cli_args answer, because the program reports the path it was
// started with as its first entry.
const std::string kCli = std::string(TIDEWELL_BINARY_DIR) + "/tidewell-cli";

// Runs the real program and waits for its output; a failing command is still a normal result here,
// told apart by its exit code.
ProcessOutput Invoke(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {kCli, "invoke"});
  return RealProcessRunner().Run(arguments).value();
}

using testing::Ability;

TEST(TidewellCli, PrintsOneJsonLineAndExitsWithTheOutcome) {
  TIDEWELL_SKIP_WITHOUT(Ability::kLinuxPrograms);  // scripts/test-windows runs the Windows one
  // "{}" fills the ARGS_JSON place so that "--restore" counts as command line; without it
  // "--restore" would be parsed as JSON and end in the usage text. The last case gives suVersion
  // only, so decoding stops at the next required key, backupPlugins.
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    int exit_code;
  } cases[] = {
      {{"get_app_version"}, "\"0.5.7\"\n", 0},
      {{"get_cli_args", "{}", "--restore", "/d/a b.qvl", "2024"},
       "[\"" + kCli + "\",\"--restore\",\"/d/a b.qvl\",\"2024\"]\n", 0},
      {{"get_version"}, "\"未知命令: get_version\"\n", 1},
      {{"calculate_env_size", R"({"suVersion":"2024"})"},
       "\"命令 calculate_env_size 缺少参数 backupPlugins\"\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ProcessOutput output = Invoke(c.arguments);
    EXPECT_EQ(output.standard_output, c.output);
    EXPECT_EQ(output.exit_code, c.exit_code);
  }
}

TEST(RunningSketchUp, IsSeenAndEndedThroughTheCli) {
  TIDEWELL_SKIP_WITHOUT(Ability::kLinuxPrograms);  // scripts/test-windows does it with tasklist
  testing::ScopedTempDir dir;
  const auto image = dir / "SketchUp.exe";
  // A copy of sleep under this name stands in for SketchUp.
  std::filesystem::copy_file("/bin/sleep", image);
  std::filesystem::permissions(image, std::filesystem::perms::owner_all);
  // The file already exists but nothing runs it, so the check must look at processes, not files.
  EXPECT_EQ(Invoke({"check_su_running"}).standard_output, "false\n");

  const int pid = testing::StartLinuxProgram({image.string(), "30"});
  EXPECT_EQ(Invoke({"check_su_running"}).standard_output, "true\n");
  EXPECT_EQ(Invoke({"kill_su_process"}).standard_output, "null\n");
  // Shows that the process was ended by a signal rather than by its 30 seconds running out.
  EXPECT_TRUE(testing::EndedBySignal(pid));
  EXPECT_EQ(Invoke({"check_su_running"}).standard_output, "false\n");
}

}  // namespace
}  // namespace tidewell
