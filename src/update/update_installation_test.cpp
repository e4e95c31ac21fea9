/*
 * Drives StartUpdate from the address check to the detached start of the updater, and checks after
 * each outcome which command lines ran and what is left on disk. A FakeProcessRunner records the
 * runs, their time limits and the detached starts, while a handler set per test decides what curl
 * and the self-check appear to do. The file checks read real files, so a handler that stands in
 * for curl has to write the download itself. One test hands the transfer to the real curl and a
 * loopback HTTPS server. Of the updater script only the text and the command line are checked
 * here, not its effect.
 */
#include "update/update_installation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/faulty_file_system.h"
#include "support/loopback_https_server.h"
#include "support/program_files.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"
#include "support/update_fake_runner.h"
#include "update/updater_script.h"

namespace tidewell {
namespace {

using testing::ElfProgram;
using testing::FakeProcessRunner;
using testing::kLinuxArm64;
using testing::kLinuxX8664;
using testing::kWindowsX8664;
using testing::ReadFileBytes;
using testing::ScopedTempDir;

// The blank in the folder name shows that the path stays one argument. No program has to exist
// there: StartUpdate looks for a stale staged copy beside it and otherwise only passes the path
// on.
constexpr char kProgram[] = "/opt/Tide well/tidewell";
// A whole program of the kind the tests expect, so it passes CheckProgramFile; the cut-short
// download is made from it.
const std::string kNewProgram = ElfProgram(kLinuxX8664);

// A curl that "downloads" by writing `body` to the file after -o; the
// download passes its self-check.
FakeProcessRunner::RunHandler Downloads(std::optional<std::string> body, int exit_code = 0) {
  // Captures by copy, because the handler is called after Downloads has returned. Without a body
  // it writes nothing but still reports exit_code, like a curl that succeeds without saving a
  // file.
  return [body, exit_code](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
    // Transfer and self-check arrive through the same runner, so they are told apart first: the
    // self-check's command line has no -o from which a target could be read.
    if (testing::IsSelfCheck(argv)) return testing::PassedSelfCheck();
    const std::filesystem::path output = testing::DownloadTarget(argv);
    if (body) testing::MakeTree(output.parent_path(), {{output.filename().string(), *body}});
    return ProcessOutput{exit_code, ""};
  };
}

// Takes the digest from the sha256sum tool, so the expected value does not depend on the code
// under test. The tool prints 64 hexadecimal digits before the file name, and only those are kept.
std::string Sha256Of(const std::string& content) {
  ScopedTempDir temp;
  testing::MakeTree(temp.path(), {{"file", content}});
  return RealProcessRunner().Run({"sha256sum", (temp / "file").string()})->standard_output.substr(0, 64);
}

TEST(UpdateInstallation, DownloadsOverHttpsAndStartsTheUpdater) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  ScopedTempDir temp;
  FakeProcessRunner runner;
  runner.OnRun(Downloads(kNewProgram));
  const std::string url = "https://v.example/Quorvel SketchUp Tidewell";

  ASSERT_TRUE(
      StartUpdate(runner, RealFileSystem(), {url, std::nullopt}, kLinuxX8664, kProgram, temp.path())
          .ok());

  const auto download = temp / "Quorvel_Tidewell_Update";
  const auto script = temp / "qvl_updater.sh";
  // The order matters: the self-check runs the file that the transfer has just saved. The blanks
  // in the address stay inside one argument.
  EXPECT_EQ(runner.runs(),
            (std::vector<std::vector<std::string>>{
                {"curl", "--proto", "=https", "--fail", "-sL", "-o", download.string(), url},
                {download.string(), "--self-check"}}));
  EXPECT_EQ(ReadFileBytes(download), kNewProgram);
  // curl saves files without the right to execute them, so the self-check could not start unless
  // StartUpdate added this bit first.
  EXPECT_NE(std::filesystem::status(download).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  EXPECT_EQ(ReadFileBytes(script), PosixUpdaterScript());
  // Download first, program second. The other way round, the script would put the old program over
  // the download and then delete the old program.
  EXPECT_EQ(runner.detached(), (std::vector<std::vector<std::string>>{
                                   {"sh", script.string(), download.string(), kProgram}}));
}

TEST(UpdateInstallation, RefusesAddressesAndDigestsItCannotUseBeforeDownloading) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  // An Error means curl never started, unlike a curl that runs and exits with a failure.
  // StartUpdate then passes on the system's text instead of kUpdateDownloadFailed.
  const auto curl_missing = [](const std::vector<std::string>&) -> Result<ProcessOutput> {
    return Error{"No such file or directory (os error 2)"};
  };
  struct Case {
    const char* name;
    ProgramDownload download;
    FakeProcessRunner::RunHandler curl;
    bool reaches_curl;
    std::string error;
  } cases[] = {
      {"plain http", {"http://v.example/new", std::nullopt}, Downloads(kNewProgram), false,
       "下载更新程序失败"},
      {"plain http, upper case", {"HTTP://v.example/new", std::nullopt}, Downloads(kNewProgram),
       false, "下载更新程序失败"},
      {"other scheme", {"file:///etc/passwd", std::nullopt}, Downloads(kNewProgram), false,
       "下载更新程序失败"},
      {"no address", {"https://", std::nullopt}, Downloads(kNewProgram), false,
       "下载更新程序失败"},
      {"digest not hexadecimal", {"https://v.example/new", std::string(64, 'x')},
       Downloads(kNewProgram), false, "下载更新程序失败"},
      {"curl missing", {"https://v.example/new", std::nullopt}, curl_missing, true,
       "No such file or directory (os error 2)"},
      {"no file after curl", {"https://v.example/new", std::nullopt}, Downloads(std::nullopt),
       true, "下载更新程序失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir temp;
    // What an earlier failed attempt left must not pass for this download.
    testing::MakeTree(temp.path(), {{"Quorvel_Tidewell_Update", kNewProgram}});
    FakeProcessRunner runner;
    runner.OnRun(c.curl);
    const Status status =
        StartUpdate(runner, RealFileSystem(), c.download, kLinuxX8664, kProgram, temp.path());
    // With no file after curl, the exit code is 0 and the planted program is a valid one. Only its
    // removal before the transfer makes StartUpdate fail here.
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.error);
    EXPECT_EQ(runner.runs().size(), c.reaches_curl ? 1u : 0u);
    EXPECT_TRUE(runner.detached().empty());
    EXPECT_FALSE(std::filesystem::exists(temp / "qvl_updater.sh"));
  }
  EXPECT_TRUE(IsHttpsAddress("HTTPS://v.example/new.exe"));
}

// The real curl against a real server: only a program for this system, with
// the published digest when there is one, gets as far as the updater.
TEST(UpdateInstallation, StartsTheUpdaterOnlyForAProgramOfThisSystem) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  testing::LoopbackHttpsServer server;
  server.Serve("linux", kNewProgram);
  server.Serve("arm64", ElfProgram(kLinuxArm64));
  server.Serve("windows.exe", testing::PeProgram(kWindowsX8664));
  server.Serve("empty", "");
  server.Serve("script", "#!/bin/sh\nexit 0\n");
  server.Serve("cut_short", kNewProgram.substr(0, kNewProgram.size() - 1));
  const std::string digest = Sha256Of(kNewProgram);
  // Well-formed, so it passes the digest check made before the transfer and is refused only once
  // the downloaded file is compared with it.
  std::string other_digest = Sha256Of("another build");
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> sha256;
    bool starts;
  } cases[] = {
      {"program for this system", "linux", std::nullopt, true},
      {"digest matches", "linux", digest, true},
      {"digest differs", "linux", other_digest, false},
      {"another architecture", "arm64", std::nullopt, false},
      {"Windows program", "windows.exe", std::nullopt, false},
      {"empty body", "empty", std::nullopt, false},
      {"script", "script", std::nullopt, false},
      {"program cut short", "cut_short", std::nullopt, false},
      {"HTTP error status", "missing", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir temp;
    FakeProcessRunner runner;
    // The real curl does the transfer, but the self-check is always answered as passed, so a
    // refusal in this test comes from the transfer or the file check.
    runner.OnRun([](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
      if (testing::IsSelfCheck(argv)) return testing::PassedSelfCheck();
      return RealProcessRunner().Run(argv);
    });
    const Status status = StartUpdate(runner, RealFileSystem(),
                                      {server.base_url() + "/" + c.path, c.sha256}, kLinuxX8664,
                                      kProgram, temp.path());
    EXPECT_EQ(status.ok(), c.starts) << (status.ok() ? "" : status.message());
    EXPECT_EQ(runner.detached().size(), c.starts ? 1u : 0u);
    if (c.starts) {
      EXPECT_EQ(ReadFileBytes(temp / "Quorvel_Tidewell_Update"), kNewProgram);
    } else {
      // After an HTTP error status StartUpdate returns before its own cleanup; the folder is empty
      // then because curl with --fail saves no error page.
      EXPECT_EQ(status.message(), "下载更新程序失败");
      // A rejected download is not kept, and no updater is left behind.
      EXPECT_TRUE(testing::SnapshotTree(temp.path()).empty());
    }
  }
}

// A whole program of this system may still not start here: only one that
// runs and gives the self-check's answer gets as far as the updater.
TEST(UpdateInstallation, StartsTheUpdaterOnlyAfterThePassedSelfCheck) {
  // Passing takes both exit code 0 and the expected answer, and two cases break just one half
  // each. 128 + 11 is the usual exit code for a process ended by signal 11, a segmentation fault.
  struct Case {
    const char* name;
    Result<ProcessOutput> self_check;
    bool passed;
  } cases[] = {
      {"passed", testing::PassedSelfCheck(), true},
      {"failed", ProcessOutput{1, ""}, false},
      {"crashed", ProcessOutput{128 + 11, ""}, false},
      {"answered something else", ProcessOutput{0, "usage: tidewell [--restore FILE]\n"}, false},
      {"answered and failed", ProcessOutput{1, testing::PassedSelfCheck().standard_output}, false},
      {"could not start", Error{"Exec format error (os error 8)"}, false},
      {"did not finish in time", Error{"the program did not finish within 30000 ms"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir temp;
    FakeProcessRunner runner;
    // Self-checks are answered from the case before Downloads is asked, so its built-in passing
    // answer is not used here.
    runner.OnRun([&](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
      if (testing::IsSelfCheck(argv)) return c.self_check;
      return Downloads(kNewProgram)(argv);
    });
    const Status status = StartUpdate(runner, RealFileSystem(), {"https://v.example/new", std::nullopt},
                                      kLinuxX8664, kProgram, temp.path());
    EXPECT_EQ(status.ok(), c.passed);
    // Two runs in failing cases too: one transfer and one self-check, with no second try.
    EXPECT_EQ(runner.runs().size(), 2u);
    // The self-check, and only it, runs with a time limit.
    EXPECT_EQ(runner.limits(), std::vector<std::chrono::milliseconds>{kSelfCheckTimeLimit});
    EXPECT_EQ(runner.detached().size(), c.passed ? 1u : 0u);
    if (!c.passed) {
      EXPECT_EQ(status.message(), "下载更新程序失败");
      EXPECT_TRUE(testing::SnapshotTree(temp.path()).empty());
    }
  }
}

// A killed updater's staged copy beside the program goes with the next
// update, even one that fails.
TEST(UpdateInstallation, RemovesTheStagedCopyAKilledUpdaterLeft) {
  ScopedTempDir temp;
  testing::MakeTree(temp.path(), {{"tidewell", "program"}, {"tidewell.qvl_update", "half"}});
  // Makes the copy one minute older than the limit, 11 minutes with the present 10. A fresh copy
  // would count as a running updater's and stay.
  std::filesystem::last_write_time(temp / "tidewell.qvl_update",
                                   std::filesystem::file_time_type::clock::now() -
                                       kStagedProgramAge - std::chrono::minutes(1));
  // Needs no handler: the plain http address is refused before anything runs, yet after the stale
  // copy has been removed.
  FakeProcessRunner runner;
  EXPECT_FALSE(StartUpdate(runner, RealFileSystem(), {"http://v.example/new", std::nullopt},
                           kLinuxX8664, temp / "tidewell", temp.path())
                   .ok());
  EXPECT_EQ(testing::FolderNames(temp.path()), std::vector<std::string>{"tidewell"});
}

TEST(UpdateInstallation, ReportsSystemErrorsOfTheScriptAndItsStart) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  ScopedTempDir temp;
  FakeProcessRunner runner;
  runner.OnRun(Downloads(kNewProgram));
  const ProgramDownload download{"https://v.example/n", std::nullopt};
  testing::FaultyFileSystem file_system;
  // Only writing the script fails; by then the download has passed its checks and stays in the
  // folder.
  file_system.FailOn(testing::FileOperation::kWrite, "qvl_updater.sh",
                     "No space left on device (os error 28)");
  Status status = StartUpdate(runner, file_system, download, kLinuxX8664, kProgram, temp.path());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "No space left on device (os error 28)");
  EXPECT_TRUE(runner.detached().empty());

  // The second attempt uses the same folder, so it first removes the download kept by the attempt
  // above. The script can now be written, and only the detached start fails.
  runner.FailDetachedStarts("Resource temporarily unavailable (os error 11)");
  status = StartUpdate(runner, RealFileSystem(), download, kLinuxX8664, kProgram, temp.path());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace tidewell
