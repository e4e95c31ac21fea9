/*
 * Checks the name matching on fixed samples, then the search and the kill against real child
 * processes. StartSketchUp spawns a harmless program under the name SketchUp.exe with a chosen
 * environment, and the environment decides which Wine prefix the child belongs to. Each child has
 * to be collected with waitpid before the test ends; EndedByKill does this and also proves how the
 * child died.
 */
#include "environment/sketchup_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/temp_tree.h"
#include "support/wine_prefix_fixture.h"

namespace tidewell {
namespace {

// One matching name among several is enough, as in the wine-preloader case, while a name without
// the extension does not match.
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
    EXPECT_EQ(IsSketchUpProcess(RunningProcess{1, c.names}), c.sketchup);
  }
}

// The third sample puts bytes that are not valid UTF-8 ahead of an upper-case image name: neither
// may hide the match.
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

// Starts a copy of sleep named SketchUp.exe with the given environment.
pid_t StartSketchUp(const std::filesystem::path& image, std::vector<std::string> environment) {
  // The prefix test starts two processes from one path. The second start reuses the file, since
  // copy_file without options fails on an existing target.
  if (!std::filesystem::exists(image)) {
    std::filesystem::copy_file("/bin/sleep", image);
    std::filesystem::permissions(image, std::filesystem::perms::owner_all);
  }
  std::vector<char*> envp;
  // The pointers borrow the strings of the by-value parameter, which live until the spawn has
  // returned.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // Thirty seconds outlast the checks, yet a child left behind by a failed test still ends by
  // itself.
  char* argv[] = {const_cast<char*>(image.c_str()), const_cast<char*>("30"), nullptr};
  EXPECT_EQ(posix_spawn(&pid, image.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  return pid;
}

// Collects the child, so it leaves the process table. A sleep that ran out exits normally and
// gives false, so only SIGKILL counts.
bool EndedByKill(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A real process whose executable is named SketchUp.exe is found and ended.
TEST(RunningSketchUp, IsFoundAndEnded) {
  testing::ScopedTempDir dir;
  const SketchUpLocations native(dir.path(), dir.path());
  // The child gets an empty environment and must still be found: native locations need neither
  // WINEPREFIX nor HOME from it.
  const pid_t pid = StartSketchUp(dir / "SketchUp.exe", {});
  EXPECT_TRUE(IsSketchUpRunning(native, RealProcessRunner()).value());

  EXPECT_TRUE(EndSketchUp(native, RealProcessRunner()).ok());
  EXPECT_TRUE(EndedByKill(pid));
  EXPECT_FALSE(IsSketchUpRunning(native, RealProcessRunner()).value());
}

// Under Wine only the chosen prefix's SketchUp counts; another prefix's
// SketchUp works on other files and is never killed.
TEST(RunningSketchUp, CountsOnlyTheWinePrefixWorkedOn) {
  testing::ScopedTempDir dir;
  testing::MakeWinePrefix(dir / "ours");
  testing::MakeWinePrefix(dir / "home/.wine");
  const SketchUpLocations ours(WinePrefix::Open(dir / "ours").value());
  const SketchUpLocations default_prefix(WinePrefix::Open(dir / "home/.wine").value());
  // Without WINEPREFIX the child falls back to .wine below its own HOME, which is default_prefix
  // and not ours.
  const pid_t other = StartSketchUp(dir / "SketchUp.exe", {"HOME=" + (dir / "home").string()});
  EXPECT_FALSE(IsSketchUpRunning(ours, RealProcessRunner()).value());
  EXPECT_TRUE(IsSketchUpRunning(default_prefix, RealProcessRunner()).value());

  // The trailing slash is a second spelling of the folder and must still match the prefix's root.
  const pid_t own = StartSketchUp(dir / "SketchUp.exe", {"WINEPREFIX=" + (dir / "ours/").string()});
  EXPECT_TRUE(IsSketchUpRunning(ours, RealProcessRunner()).value());
  EXPECT_TRUE(EndSketchUp(ours, RealProcessRunner()).ok());
  EXPECT_TRUE(EndedByKill(own));
  EXPECT_FALSE(IsSketchUpRunning(ours, RealProcessRunner()).value());

  EXPECT_TRUE(IsSketchUpRunning(default_prefix, RealProcessRunner()).value());  // still running
  EXPECT_TRUE(EndSketchUp(default_prefix, RealProcessRunner()).ok());
  EXPECT_TRUE(EndedByKill(other));
}

// An ended SketchUp that its parent has not collected yet (a zombie) runs no
// more: it neither counts nor can be ended.
TEST(RunningSketchUp, AZombieDoesNotCount) {
  testing::ScopedTempDir dir;
  const SketchUpLocations native(dir.path(), dir.path());
  // Placed before StartSketchUp, which then finds the file and skips its copy of sleep, so the
  // child exits at once.
  std::filesystem::copy_file("/bin/true", dir / "SketchUp.exe");
  std::filesystem::permissions(dir / "SketchUp.exe", std::filesystem::perms::owner_all);
  const pid_t pid = StartSketchUp(dir / "SketchUp.exe", {});
  ASSERT_GT(pid, 0);
  // Not collected: waitid with WNOWAIT leaves the zombie in place.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);

  EXPECT_FALSE(IsSketchUpRunning(native, RealProcessRunner()).value());
  // Succeeds only while the zombie is still uncollected, which confirms that the check above ran
  // against one.
  ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
}

}  // namespace
}  // namespace tidewell
