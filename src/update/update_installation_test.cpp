#include "update/update_installation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/faulty_file_system.h"
#include "support/temp_tree.h"
#include "support/update_fake_runner.h"
#include "update/updater_script.h"

namespace tidewell {
namespace {

using testing::FakeProcessRunner;
using testing::ReadFileBytes;
using testing::ScopedTempDir;

constexpr char kProgram[] = "/opt/Tide well/tidewell";

// A curl that "downloads" by writing `body` to the file after -o.
FakeProcessRunner::RunHandler Downloads(std::optional<std::string> body, int exit_code = 0) {
  return [body, exit_code](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
    const std::filesystem::path output = testing::DownloadTarget(argv);
    if (body) testing::MakeTree(output.parent_path(), {{output.filename().string(), *body}});
    return ProcessOutput{exit_code, ""};
  };
}

TEST(UpdateInstallation, DownloadsOverHttpsAndStartsTheUpdater) {
  ScopedTempDir temp;
  FakeProcessRunner runner;
  runner.OnRun(Downloads("new program"));
  const std::string url = "https://v.example/Quorvel SketchUp Tidewell.exe";

  ASSERT_TRUE(StartUpdate(runner, RealFileSystem(), url, kProgram, temp.path()).ok());

  const auto download = temp / "Quorvel_Tidewell_Update";
  const auto script = temp / "qvl_updater.sh";
  EXPECT_EQ(runner.runs(),
            (std::vector<std::vector<std::string>>{
                {"curl", "--proto", "=https", "--fail", "-sL", "-o", download.string(), url}}));
  EXPECT_EQ(ReadFileBytes(script), PosixUpdaterScript());
  EXPECT_EQ(runner.detached(), (std::vector<std::vector<std::string>>{
                                   {"sh", script.string(), download.string(), kProgram}}));
}

TEST(UpdateInstallation, FailsWithoutStartingAnythingWhenTheDownloadFails) {
  const auto curl_missing = [](const std::vector<std::string>&) -> Result<ProcessOutput> {
    return Error{"No such file or directory (os error 2)"};
  };
  struct Case {
    const char* name;
    const char* url;
    FakeProcessRunner::RunHandler curl;
    bool reaches_curl;
    std::string error;
  } cases[] = {
      {"plain http", "http://v.example/new.exe", Downloads("x"), false, "下载更新程序失败"},
      {"plain http, upper case", "HTTP://v.example/new.exe", Downloads("x"), false,
       "下载更新程序失败"},
      {"other scheme", "file:///etc/passwd", Downloads("x"), false, "下载更新程序失败"},
      {"no address", "https://", Downloads("x"), false, "下载更新程序失败"},
      {"HTTP error status", "https://v.example/new.exe", Downloads(std::nullopt, 22), true,
       "下载更新程序失败"},
      {"empty body, no file", "https://v.example/new.exe", Downloads(std::nullopt), true,
       "下载更新程序失败"},
      {"curl missing", "https://v.example/new.exe", curl_missing, true,
       "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir temp;
    // What an earlier failed attempt left must not pass for this download.
    testing::MakeTree(temp.path(), {{"Quorvel_Tidewell_Update", "partial"}});
    FakeProcessRunner runner;
    runner.OnRun(c.curl);
    const Status status = StartUpdate(runner, RealFileSystem(), c.url, kProgram, temp.path());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.error);
    EXPECT_EQ(runner.runs().size(), c.reaches_curl ? 1u : 0u);
    EXPECT_TRUE(runner.detached().empty());
    EXPECT_FALSE(std::filesystem::exists(temp / "qvl_updater.sh"));
  }
  EXPECT_TRUE(IsHttpsAddress("HTTPS://v.example/new.exe"));
}

TEST(UpdateInstallation, ReportsSystemErrorsOfTheScriptAndItsStart) {
  ScopedTempDir temp;
  FakeProcessRunner runner;
  runner.OnRun(Downloads("new program"));
  testing::FaultyFileSystem file_system;
  file_system.FailOn(testing::FileOperation::kWrite, "qvl_updater.sh",
                     "No space left on device (os error 28)");
  Status status = StartUpdate(runner, file_system, "https://v.example/n", kProgram, temp.path());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "No space left on device (os error 28)");
  EXPECT_TRUE(runner.detached().empty());

  runner.FailDetachedStarts("Resource temporarily unavailable (os error 11)");
  status = StartUpdate(runner, RealFileSystem(), "https://v.example/n", kProgram, temp.path());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace tidewell
