#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/file_system.h"
#include "platform/private_temp_dir.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;

TEST(SystemError, NamesReasonAndNumber) {
  EXPECT_EQ(SystemErrorText(2), "No such file or directory (os error 2)");
  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
}

TEST(ProcessRunner, PassesArgumentsUnchangedAndCapturesOutput) {
  auto output = RealProcessRunner().Run({"printf", "%s|", "a b", "$HOME", "\"q\"", ";ls"});
  ASSERT_TRUE(output.ok()) << output.message();
  EXPECT_EQ(output->standard_output, "a b|$HOME|\"q\"|;ls|");
  EXPECT_EQ(output->exit_code, 0);
}

TEST(ProcessRunner, ReportsExitCodeAndProgramsThatCannotStart) {
  auto failed = RealProcessRunner().Run({"false"});
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->exit_code, 1);

  auto missing = RealProcessRunner().Run({"tidewell-no-such-program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(RealProcessRunner().StartDetached({"tidewell-no-such-program"}).ok());
}

TEST(ProcessRunner, DetachedChildOutlivesTheCall) {
  ScopedTempDir dir;
  const auto marker = dir / "done";
  ASSERT_TRUE(RealProcessRunner().StartDetached({"touch", marker.string()}).ok());
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(PrivateTempDir, CreatesAFolderClosedToOthersAndRefusesAnOpenOne) {
  ScopedTempDir dir;
  ScopedEnvironmentVariable no_runtime("XDG_RUNTIME_DIR", "");
  ScopedEnvironmentVariable tmpdir("TMPDIR", dir.path().string());

  auto folder = PrivateTempDir();
  ASSERT_TRUE(folder.ok()) << folder.message();
  EXPECT_EQ(folder->parent_path(), dir.path());
  struct stat info;
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(folder->c_str(), 0777);  // as if someone else had prepared it
  EXPECT_FALSE(PrivateTempDir().ok());
}

TEST(RealFileSystem, ReportsSystemErrorTexts) {
  ScopedTempDir dir;
  testing::MakeTree(dir.path(), {{"file", "x"}});
  FileSystem& fs = RealFileSystem();

  auto through_file = fs.CreateFile(dir / "file" / "child");
  ASSERT_FALSE(through_file.ok());
  EXPECT_EQ(through_file.message(), "Not a directory (os error 20)");
  EXPECT_EQ(fs.ReadWholeFile(dir / "missing").message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs.CreateFile(dir / "file", /*exclusive=*/true).ok());
  EXPECT_TRUE(fs.RemoveFile(dir / "missing").ok());
}

TEST(RealFileSystem, WriteAtPatchesWithoutMovingTheEnd) {
  ScopedTempDir dir;
  auto file = RealFileSystem().CreateFile(dir / "f");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->Write("abcdef", 6).ok());
  ASSERT_TRUE((*file)->WriteAt(1, "XY", 2).ok());
  ASSERT_TRUE((*file)->Write("g", 1).ok());
  ASSERT_TRUE((*file)->Close().ok());
  EXPECT_EQ(testing::ReadFileBytes(dir / "f"), "aXYdefg");
}

TEST(RealFileSystem, ReadAtLeavesTheSequentialPositionAlone) {
  ScopedTempDir dir;
  testing::MakeTree(dir.path(), {{"f", "abcdef"}});
  auto file = RealFileSystem().OpenForReading(dir / "f");
  ASSERT_TRUE(file.ok());
  char buffer[8] = {};
  ASSERT_EQ(*(*file)->ReadAt(4, buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_EQ(*(*file)->ReadAt(9, buffer, sizeof buffer), 0u);
  ASSERT_EQ(*(*file)->Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(*(*file)->Size(), 6u);
}

}  // namespace
}  // namespace tidewell
