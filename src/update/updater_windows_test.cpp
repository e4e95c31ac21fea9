// The batch updater run by the real cmd (under Wine, with a timeout stand-in
// in the system folder), on the folder names users give.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/path_text.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "support/temp_tree.h"
#include "update/updater_script.h"

namespace tidewell {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;

bool WaitForFile(const std::filesystem::path& path) {
  for (int i = 0; i < 150 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::filesystem::exists(path);
}

bool WaitForNoFile(const std::filesystem::path& path) {
  for (int i = 0; i < 150 && std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !std::filesystem::exists(path);
}

// The new version: a real program that names itself in TIDEWELL_TEST_MARKER.
std::filesystem::path NewVersionProgram() {
  return RunningProgramPath().value().parent_path() / "tidewell_test_new_version.exe";
}

void WriteScript(const std::filesystem::path& script) {
  testing::MakeTree(script.parent_path(),
                    {{PathToUtf8(script.filename()), WindowsUpdaterScript()}});
}

// The temporary folder and the program's folder as users name them: cmd
// splits at blanks and & , ; =, treats ( ) ! specially, and reads Chinese
// only as UTF-16 or in its UTF-8 code page. (Windows' cmd also keeps ^ and a
// lone % inside quotes as they are; Wine's drops them, so those two are left
// to real Windows.)
TEST(WindowsUpdater, BatchReplacesTheProgramWhateverItsFoldersAreCalled) {
  struct Case {
    const char* name;
    const char* temp_folder;
    const char* program_folder;
  };
  const Case cases[] = {
      {"blanks and Chinese", "John Smith/临时 文件", "澈岭 工具"},
      {"cmd's separators", "a&b,c;d=e", "x & y;z=1,2"},
      {"parentheses and bang", "Program Files (x86)/!a!", "a)b(c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const auto temp = dir / PathFromUtf8(c.temp_folder);
    const auto script = temp / "qvl_updater.bat";
    const auto download = temp / "Quorvel_Tidewell_Update.exe";
    const auto program = dir / PathFromUtf8(c.program_folder) / "tidewell.exe";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(program.parent_path());
    testing::MakeTree(program.parent_path(), {{"tidewell.exe", "old program"}});
    std::filesystem::copy_file(NewVersionProgram(), download);
    const std::string new_version = ReadFileBytes(download);
    WriteScript(script);
    testing::ScopedEnvironmentVariable marker("TIDEWELL_TEST_MARKER",
                                              PathToUtf8(dir / "started"));

    const auto ran = RealProcessRunner().Run(UpdaterCommandLine(script, download, program));
    ASSERT_TRUE(ran.ok()) << ran.message();
    ASSERT_TRUE(WaitForFile(dir / "started")) << ran->standard_output;
    EXPECT_EQ(ReadFileBytes(program), new_version);
    EXPECT_FALSE(std::filesystem::exists(download));
    EXPECT_TRUE(WaitForNoFile(script));
  }
}

TEST(WindowsUpdater, BatchStopsWhenTheProgramCannotBeReplaced) {
  ScopedTempDir dir;
  const auto script = dir / "qvl_updater.bat";
  const auto download = dir / "new.exe";
  std::filesystem::copy_file(NewVersionProgram(), download);
  WriteScript(script);
  testing::ScopedEnvironmentVariable marker("TIDEWELL_TEST_MARKER", PathToUtf8(dir / "started"));

  // The program's folder is gone: the move fails, nothing starts.
  const auto ran =
      RealProcessRunner().Run(UpdaterCommandLine(script, download, dir / "gone" / "tidewell.exe"));
  ASSERT_TRUE(ran.ok()) << ran.message();
  EXPECT_TRUE(WaitForNoFile(script));
  EXPECT_TRUE(std::filesystem::exists(download));
  EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}

}  // namespace
}  // namespace tidewell
