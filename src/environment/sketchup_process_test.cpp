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

// Starts a copy of `program` named SketchUp.exe in `dir`.
pid_t StartAsSketchUp(const testing::ScopedTempDir& dir, const char* program,
                      std::vector<std::string> arguments) {
  const auto image = dir / "SketchUp.exe";
  std::filesystem::copy_file(program, image);
  std::filesystem::permissions(image, std::filesystem::perms::owner_all);
  arguments.insert(arguments.begin(), image.string());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, image.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  return pid;
}

// A real process whose executable is named SketchUp.exe is found and ended.
TEST(RunningSketchUp, IsFoundAndEnded) {
  testing::ScopedTempDir dir;
  const pid_t pid = StartAsSketchUp(dir, "/bin/sleep", {"30"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(IsSketchUpRunning());

  EndSketchUp();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(IsSketchUpRunning());
}

// An ended SketchUp that its parent has not collected yet (a zombie) runs no
// more: it neither counts nor can be ended.
TEST(RunningSketchUp, AZombieDoesNotCount) {
  testing::ScopedTempDir dir;
  const pid_t pid = StartAsSketchUp(dir, "/bin/true", {});
  ASSERT_GT(pid, 0);
  // Not collected: waitid with WNOWAIT leaves the zombie in place.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);

  EXPECT_FALSE(IsSketchUpRunning());
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
}

}  // namespace
}  // namespace tidewell
