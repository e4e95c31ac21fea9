#include "environment/sketchup_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/temp_tree.h"

extern char** environ;

namespace tidewell {
namespace {

TEST(SketchUpProcess, MatchesTheImageNameExactlyWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> names;
    bool sketchup;
  } cases[] = {{{"SketchUp.exe"}, true},
               {{"wine-preloader", "SketchUp.exe"}, true},
               {{"SKETCHUP.EXE"}, true},
               {{"mysketchup.exe"}, false},
               {{"sketchup"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.back());
    EXPECT_EQ(IsSketchUpAmong({RunningProcess{1, c.names}}), c.sketchup);
  }
}

TEST(SketchUpProcess, ReadsTasklistOutput) {
  struct Case {
    const char* name;
    std::string output;
    bool sketchup;
  } cases[] = {
      {"listed", "\r\nSketchUp.exe                 4242 Console    1    512,000 K\r\n", true},
      {"no match notice", "INFO: No tasks are running which match the specified criteria.\r\n", false},
      {"console code page bytes", "\xD0\xC5\xCF\xA2: SKETCHUP.EXE 17", true},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TasklistShowsSketchUp(c.output), c.sketchup);
  }
}

// A real process whose executable is named SketchUp.exe is found and ended.
TEST(RunningSketchUp, IsFoundAndEnded) {
  testing::ScopedTempDir dir;
  const auto image = dir / "SketchUp.exe";
  std::filesystem::copy_file("/bin/sleep", image);
  std::filesystem::permissions(image, std::filesystem::perms::owner_all);

  pid_t pid;
  char* argv[] = {const_cast<char*>(image.c_str()), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawn(&pid, image.c_str(), nullptr, nullptr, argv, environ), 0);
  EXPECT_EQ(IsSketchUpRunning(RealProcessRunner()).value(), true);

  EXPECT_TRUE(EndSketchUp(RealProcessRunner()).ok());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(IsSketchUpRunning(RealProcessRunner()).value(), false);
}

}  // namespace
}  // namespace tidewell
