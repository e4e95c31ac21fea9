// The self-update commands through the dispatcher, and the update run end to
// end by copies of tidewell-cli started as child processes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/program_path.h"
#include "shell/command_table.h"
#include "support/loopback_https_server.h"
#include "support/program_files.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"
#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

using testing::FakeProcessRunner;
using testing::ReadFileBytes;
using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;

// A curl that "downloads" by writing `body` to the file after -o; a
// downloaded program passes its self-check.
FakeProcessRunner::RunHandler Downloads(const std::string& body) {
  // The lambda copies `body`, because the callers pass temporaries that are gone by the time the
  // runner calls it.
  return [body](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
    // Self-check runs are answered before the download branch, so they write no file.
    if (testing::IsSelfCheck(argv)) return testing::PassedSelfCheck();
    const std::filesystem::path output = testing::DownloadTarget(argv);
    testing::MakeTree(output.parent_path(), {{output.filename().string(), body}});
    return ProcessOutput{};
  };
}

// The table is tied to app_config::kVersion, which CheckUpdate passes on: 0.5.7 must give
// no_update and 0.5.8 has_update. Raising the program's version to 0.5.8 means raising the cases
// with it.
TEST(UpdateCommands, CheckComparesWithTheProgramsOwnVersion) {
  ScopedTempDir temp;
  // Declared after `temp` and so destroyed before it: the variable is let go while the folder it
  // names still exists.
  ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", temp.path().string());
  FakeProcessRunner runner;
  CommandContext context;
  context.process_runner = &runner;
  context.vendor_base_url = "https://v.example";
  struct Case {
    const char* version;
    const char* status;
  } cases[] = {{"0.5.7", "no_update"}, {"0.5.8", "has_update"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Set anew in each pass, so the "downloaded" file holds this case's version, e.g.
    // {"version":"0.5.7"}.
    runner.OnRun(Downloads(Json{{"version", c.version}}.dump()));
    const CommandAnswer answer = Dispatch("check_update", Json::object(), context);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value["status"], c.status);
  }
  // The address is the last argument of the last run: vendor_base_url followed by the path of the
  // version file.
  EXPECT_EQ(runner.runs().back().back(),
            "https://v.example/downloads/Quorvel_SketchUp_Tidewell_latest.json");
}

// The recording end_process returns, unlike one that ends the program, so ExecuteUpdate runs on to
// its null answer and the test can continue. The refusals then reuse the same context and runner,
// which is why the final counts must still be one.
TEST(UpdateCommands, InstallationEndsTheProcessAfterStartingTheUpdater) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  ScopedTempDir temp;
  ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", temp.path().string());
  FakeProcessRunner runner;
  // The body must be a program of the kind ExecuteUpdate looks up for this system; a file of
  // another kind would be refused as a failed download.
  runner.OnRun(Downloads(testing::ElfProgram(ThisSystemsProgramKind().value())));
  std::vector<int> exit_codes;
  CommandContext context;
  context.process_runner = &runner;
  context.end_process = [&](int code) { exit_codes.push_back(code); };

  // Without sha256, which the command table marks as optional, `download.sha256` stays empty and
  // the update starts with no digest to compare.
  const Json arguments = {{"downloadUrl", "https://v.example/new"}, {"onlineVersion", "0.5.8"}};
  Dispatch("execute_update", arguments, context);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  // ASSERT rather than EXPECT, because the next check indexes the first detached run.
  ASSERT_EQ(runner.detached().size(), 1u);
  // Run by the test program, the program to replace is the test program.
  EXPECT_EQ(runner.detached()[0].back(), RunningProgramPath().value().string());

  // Each refusal differs from the accepted call in one point: the first uses http instead of
  // https, the second adds a digest that the body does not have.
  const Json refusals[] = {
      {{"downloadUrl", "http://v.example/new"}, {"onlineVersion", "0.5.8"}},
      {{"downloadUrl", "https://v.example/new"}, {"onlineVersion", "0.5.8"}, {"sha256", "00"}},
  };
  for (const Json& arguments : refusals) {
    SCOPED_TRACE(arguments.dump());
    const CommandAnswer refused = Dispatch("execute_update", arguments, context);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "下载更新程序失败");
  }
  // Still the one exit and the one updater of the accepted call: a refused download must neither
  // end the program nor start anything.
  EXPECT_EQ(exit_codes.size(), 1u);
  EXPECT_EQ(runner.detached().size(), 1u);
}

// A copy of tidewell-cli with a small window program `tidewell` beside it,
// in a folder whose name has a blank, and a private temporary folder.
class InstalledCopy {
 public:
  // The members are ready before this body runs, so the environment already names temp() and
  // marker(). The body creates temp() but not the marker, whose appearance is what tells a test
  // that the new version ran.
  InstalledCopy() {
    std::filesystem::create_directories(folder());
    std::filesystem::create_directories(temp());
    std::filesystem::copy_file(std::string(TIDEWELL_BINARY_DIR) + "/tidewell-cli",
                               folder() / "tidewell-cli");
    testing::MakeTree(folder(), {{"tidewell", kOldProgram}});
    // Gives the script its execute permission, as an installed program would have.
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }

  // The text doubles as a fingerprint: the failure test compares the whole file with it to see
  // that the program was not replaced.
  static constexpr char kOldProgram[] = "#!/bin/sh\nexit 0\n";

  std::filesystem::path folder() const { return dir_ / "Program Files" / "Tidewell"; }
  std::filesystem::path program() const { return folder() / "tidewell"; }
  std::filesystem::path temp() const { return dir_ / "run"; }
  std::filesystem::path marker() const { return dir_ / "new version started"; }

  // Runs the copied tidewell-cli, not the one in the build folder, so the program to be replaced
  // is the `tidewell` beside the copy. This relies on the child inheriting the two variables set
  // by the members below.
  ProcessOutput ExecuteUpdate(const std::string& url,
                              std::optional<std::string> sha256 = std::nullopt) const {
    Json arguments = {{"downloadUrl", url}, {"onlineVersion", "0.5.8"}};
    if (sha256) arguments["sha256"] = *sha256;
    return RealProcessRunner()
        .Run({(folder() / "tidewell-cli").string(), "invoke", "execute_update", arguments.dump()})
        .value();
  }

 private:
  // Must stay the first member: the initializers of `runtime_` and `marker_` call temp() and
  // marker(), which read `dir_`. It is also destroyed last, after both variables are let go.
  ScopedTempDir dir_;
  ScopedEnvironmentVariable runtime_{"XDG_RUNTIME_DIR", temp().string()};
  // Where the new version, once started, says how it was started.
  ScopedEnvironmentVariable marker_{"TIDEWELL_TEST_MARKER", marker().string()};
};

// Waits up to 150 × 100 ms, about 15 seconds, and checks once more after the last sleep. A
// condition that holds at once is still called twice, so it must be repeatable and free of side
// effects.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 150 && !condition(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

const std::filesystem::path kNewVersion =
    std::filesystem::path(TIDEWELL_BINARY_DIR) / "tidewell_test_new_version";

// sha256sum prints 64 hex digits followed by the file name; the first 64 characters are the
// digest.
std::string Sha256Of(const std::filesystem::path& file) {
  return RealProcessRunner().Run({"sha256sum", file.string()})->standard_output.substr(0, 64);
}

// The update goes on after tidewell-cli has exited, so the results are waited for instead of read
// at once. The blanks in the folder and in the served name, asked for as %20, check that paths and
// addresses stay whole on the way.
TEST(UpdateEndToEnd, ReplacesTheWindowProgramAndStartsTheNewVersion) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  InstalledCopy copy;
  testing::LoopbackHttpsServer server;
  const std::string new_program = ReadFileBytes(kNewVersion);
  server.Serve("releases/Quorvel SketchUp Tidewell", new_program);

  const ProcessOutput output =
      copy.ExecuteUpdate(server.base_url() + "/releases/Quorvel%20SketchUp%20Tidewell",
                         Sha256Of(kNewVersion));
  // The process ended with 0 and never answered.
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.standard_output, "");

  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(copy.marker()); }));
  // The new version reports the path it was started by, which must be the old program's place and
  // not the temporary folder.
  EXPECT_EQ(ReadFileBytes(copy.marker()), copy.program().string() + "\n");
  EXPECT_EQ(ReadFileBytes(copy.program()), new_program);
  // The updater cleans up after itself.
  EXPECT_TRUE(WaitFor([&] { return testing::SnapshotTree(copy.temp()).empty(); }));
}

// Among them a server answering 200 with the start of the real program, and
// a whole program of this system that does not pass the self-check.
TEST(UpdateEndToEnd, FailedDownloadsAnswerAndLeaveTheProgramAlone) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  InstalledCopy copy;
  testing::LoopbackHttpsServer server;
  const std::string new_program = ReadFileBytes(kNewVersion);
  server.Serve("releases/new", new_program);
  server.Serve("releases/new.exe", testing::PeProgram(testing::kWindowsX8664));
  server.Serve("releases/empty", "");
  server.Serve("releases/first-4096-bytes", new_program.substr(0, 4096));
  server.Serve("releases/false", ReadFileBytes("/bin/false"));
  struct Case {
    std::string url;
    std::optional<std::string> sha256;
  } cases[] = {
      {server.http_base_url() + "/releases/new", std::nullopt},
      {server.base_url() + "/releases/missing", std::nullopt},
      {server.base_url() + "/releases/new.exe", std::nullopt},
      {server.base_url() + "/releases/empty", std::nullopt},
      {server.base_url() + "/releases/new", std::string(64, '0')},
      {server.base_url() + "/releases/first-4096-bytes", std::nullopt},
      {server.base_url() + "/releases/false", std::nullopt},
  };
  // All cases share one installed copy, so whatever a failed attempt left behind would show up in
  // that pass or a later one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ProcessOutput output = copy.ExecuteUpdate(c.url, c.sha256);
    EXPECT_EQ(output.exit_code, 1);
    // The answer is printed as JSON text, hence the quotes inside the string and the line end.
    EXPECT_EQ(output.standard_output, "\"下载更新程序失败\"\n");
    EXPECT_EQ(ReadFileBytes(copy.program()), InstalledCopy::kOldProgram);
    // Checked without WaitFor: a failed call has to clean up before tidewell-cli exits.
    EXPECT_TRUE(testing::SnapshotTree(copy.temp()).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(copy.marker()));
}

}  // namespace
}  // namespace tidewell
