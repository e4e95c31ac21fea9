/*
 * Checks the exact command lines sent to tasklist and taskkill, and how a tool that cannot start
 * is reported. ScriptedRunner stands in for the process runner in the first two tests; the last
 * one runs the real tools.
 */
#include <gtest/gtest.h>

#include "environment/sketchup_process.h"

namespace tidewell {
namespace {

// Records each command line in order and gives the same prepared answer to every Run, whether
// output or an error.
class ScriptedRunner final : public ProcessRunner {
 public:
  explicit ScriptedRunner(Result<ProcessOutput> answer) : answer_(std::move(answer)) {}
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    return answer_;
  }
  Status StartDetached(const std::vector<std::string>&) override { return Status::Ok(); }
  std::vector<std::vector<std::string>> runs;

 private:
  Result<ProcessOutput> answer_;
};

// Windows has one environment per user: where its folders are does not matter.
const SketchUpLocations kLocations(std::filesystem::path(L"C:\\roaming"), std::filesystem::path(L"C:\\local"));

TEST(WindowsSketchUpProcess, AsksTasklistAndTaskkill) {
  // One answer serves both calls: IsSketchUpRunning finds the image name in its text, and
  // EndSketchUp needs only that the tool started.
  ScriptedRunner runner(ProcessOutput{1, "SketchUp.exe                  4242 Console  1  512,000 K\r\n"});
  EXPECT_EQ(IsSketchUpRunning(kLocations, runner).value(), true);
  EXPECT_TRUE(EndSketchUp(kLocations, runner).ok());
  EXPECT_EQ(runner.runs, (std::vector<std::vector<std::string>>{
                             {"tasklist", "/FI", "IMAGENAME eq sketchup.exe", "/NH"},
                             {"taskkill", "/F", "/IM", "sketchup.exe"}}));
}

TEST(WindowsSketchUpProcess, ToolThatCannotStartFailsWithItsText) {
  // An Error makes Run itself fail, and both functions must hand its message on unchanged.
  ScriptedRunner runner(Error{"The system cannot find the file specified (os error 2)"});
  auto running = IsSketchUpRunning(kLocations, runner);
  ASSERT_FALSE(running.ok());
  EXPECT_EQ(running.message(), "The system cannot find the file specified (os error 2)");
  EXPECT_EQ(EndSketchUp(kLocations, runner).message(), "The system cannot find the file specified (os error 2)");
}

// Under Wine, the real tools run: nothing called SketchUp is running.
TEST(WindowsSketchUpProcess, RealToolsFindNoSketchUp) {
  EXPECT_EQ(IsSketchUpRunning(kLocations, RealProcessRunner()).value(), false);
  EXPECT_TRUE(EndSketchUp(kLocations, RealProcessRunner()).ok());
}

}  // namespace
}  // namespace tidewell
