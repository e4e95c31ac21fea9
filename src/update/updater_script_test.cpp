#include "update/updater_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "platform/process.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;

TEST(UpdaterScript, WindowsBatchFileIsByteExact) {
  const std::string expected =
      "@echo off\r\n"
      "chcp 65001 > nul\r\n"
      "title \xE6\xBE\x88\xE5\xB2\xAD\xE7\x8E\xAF\xE5\xA2\x83\xE5\x90\x8C\xE6\xAD\xA5\xE5\xB7\xA5"
      "\xE5\x85\xB7 - \xE6\xAD\xA3\xE5\x9C\xA8\xE6\x9B\xB4\xE6\x96\xB0\r\n"
      "echo.\r\n"
      "echo   \xE6\xBE\x88\xE5\xB2\xAD SketchUp \xE7\x8E\xAF\xE5\xA2\x83\xE5\x90\x8C\xE6\xAD\xA5"
      "\xE5\xB7\xA5\xE5\x85\xB7\r\n"
      "echo   \xE6\xAD\xA3\xE5\x9C\xA8\xE6\x9B\xB4\xE6\x96\xB0\xEF\xBC\x8C\xE8\xAF\xB7\xE7\xA8\x8D"
      "\xE5\x80\x99......\r\n"
      "timeout /t 2 /nobreak > nul\r\n"
      "move /y \"%~1\" \"%~2\" > nul\r\n"
      "if %errorlevel% neq 0 (\r\n"
      "    del \"%~f0\"\r\n"
      "    exit /b\r\n"
      ")\r\n"
      "start \"\" \"%~2\"\r\n"
      "del \"%~f0\"";
  EXPECT_EQ(WindowsUpdaterScript(), expected);
  EXPECT_EQ(WindowsUpdaterScript().size(), 304u);
}

// Runs the shell updater to its end, as the update installation would start
// it but waiting for it.
int RunPosixUpdater(const std::filesystem::path& script, const std::filesystem::path& download,
                    const std::filesystem::path& program) {
  testing::MakeTree(script.parent_path(), {{script.filename().string(), PosixUpdaterScript()}});
  return RealProcessRunner().Run(UpdaterCommandLine(script, download, program)).value().exit_code;
}

bool WaitForFile(const std::filesystem::path& path) {
  for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::filesystem::exists(path);
}

TEST(UpdaterScript, ShellUpdaterReplacesTheProgramAndStartsIt) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  ScopedTempDir dir;
  // Blanks, quotes and a dollar sign must reach the script as they are.
  const auto folder = dir / "Program's $HOME \"dir\"";
  const auto program = folder / "tidewell";
  const auto download = dir / "temp" / "Quorvel_Tidewell_Update";
  const auto script = dir / "temp" / "qvl_updater.sh";
  const auto marker = dir / "started";
  testing::MakeTree(folder, {{"tidewell", "old"}});
  testing::MakeTree(dir / "temp", {{"Quorvel_Tidewell_Update",
                                    "#!/bin/sh\necho \"$0\" > \"" + marker.string() + "\"\n"}});

  EXPECT_EQ(RunPosixUpdater(script, download, program), 0);
  ASSERT_TRUE(WaitForFile(marker));
  EXPECT_EQ(ReadFileBytes(marker), program.string() + "\n");
  const auto permissions = std::filesystem::status(program).permissions();
  EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  // Only the new program is left: no download, no staged copy, no script.
  EXPECT_TRUE(testing::SnapshotTree(dir / "temp").empty());
  EXPECT_EQ(testing::SnapshotTree(folder).size(), 1u);
}

// A killed updater's staged copy goes; the copy of an updater still running
// (changed a moment ago) and a link of that name stay.
TEST(UpdaterScript, RemovesOnlyAStaleStagedProgram) {
  ScopedTempDir dir;
  const auto program = dir / "tidewell";
  const auto staged = dir / "tidewell.qvl_update";
  EXPECT_EQ(StagedProgramPath(program), staged);
  const auto stale = std::filesystem::file_time_type::clock::now() - kStagedProgramAge -
                     std::chrono::minutes(1);

  testing::MakeTree(dir.path(), {{"tidewell", "program"}, {"tidewell.qvl_update", "half"}});
  RemoveStaleStagedProgram(RealFileSystem(), program);
  EXPECT_EQ(ReadFileBytes(staged), "half");  // being written right now

  std::filesystem::last_write_time(staged, stale);
  RemoveStaleStagedProgram(RealFileSystem(), program);
  EXPECT_FALSE(std::filesystem::exists(staged));
  EXPECT_EQ(ReadFileBytes(program), "program");

  if (testing::WhyLacking(testing::Ability::kSymbolicLinks).empty()) {
    testing::MakeTree(dir.path(), {{"elsewhere", "kept"}});
    std::filesystem::last_write_time(dir / "elsewhere", stale);
    std::filesystem::create_symlink(dir / "elsewhere", staged);
    RemoveStaleStagedProgram(RealFileSystem(), program);
    EXPECT_TRUE(std::filesystem::is_symlink(staged));
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere"), "kept");
  }
}

TEST(UpdaterScript, ShellUpdaterStopsWhenTheProgramCannotBeReplaced) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  ScopedTempDir dir;
  const auto download = dir / "Quorvel_Tidewell_Update";
  const auto script = dir / "qvl_updater.sh";
  testing::MakeTree(dir.path(), {{"Quorvel_Tidewell_Update", "new"}, {"bin/tidewell/", ""}});

  // The program file's place is taken by a folder: neither copy nor rename
  // can put the new program there.
  EXPECT_NE(RunPosixUpdater(script, download, dir / "bin" / "tidewell"), 0);
  EXPECT_FALSE(std::filesystem::exists(script));
  EXPECT_EQ(ReadFileBytes(download), "new");  // kept for a later attempt
  EXPECT_EQ(testing::SnapshotTree(dir / "bin"),
            (std::vector<std::pair<std::string, std::string>>{{"tidewell/", ""}}));
}

}  // namespace
}  // namespace tidewell
