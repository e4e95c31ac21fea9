/*
 * Runs bind, check and unbind against a temporary folder tree and compares the files they leave
 * with exact expected bytes. The fixture supplies the user's folders and a tiny program, and wires
 * a freedesktop registry to whichever file system and process runner a test passes in. Real
 * runners with a loopback server cover the icon download, fake runners stand in for being offline,
 * and a faulty file system counts or fails single operations. Binding state lives in files alone,
 * so a desktop built later sees what an earlier bind wrote.
 */
#include "integration/file_association.h"

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "integration/desktop_entry.h"
#include "integration/freedesktop_file_types.h"
#include "support/faulty_file_system.h"
#include "support/loopback_https_server.h"
#include "support/temp_tree.h"
#include "support/update_fake_runner.h"
#include "update/updater_script.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ReadFileBytes;
using testing::ScopedTempDir;

// A user's data and config folders and a small program to deploy.
struct Fixture {
  ScopedTempDir dir;
  std::filesystem::path data() const { return dir / "data"; }
  std::filesystem::path program() const { return dir / "build" / "tidewell"; }
  // Spelled out instead of calling DeployedProgramPath, so a changed folder or program name makes
  // these tests fail.
  std::filesystem::path deployed() const {
    return data() / "Quorvel SketchUp Tidewell" / "Quorvel_SketchUp_Tidewell_latest";
  }
  std::filesystem::path icon() const { return data() / "Quorvel SketchUp Tidewell/qvlbackup.ico"; }
  std::filesystem::path entry() const { return data() / "applications/Quorvel.BackupFile.desktop"; }

  // Only the program is created; the data and config folders do not exist until a bind makes them.
  // The execute permission matters because a deployment copies the program's own mode.
  Fixture() {
    testing::MakeTree(dir.path(), {{"build/tidewell", "#!/bin/sh\n"}});
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }

  // The registry keeps references to both arguments, so they must outlive the returned desktop.
  Result<UserDesktop> Desktop(FileSystem& file_system, ProcessRunner& runner) const {
    return UserDesktop{data(), std::make_unique<FreedesktopFileTypes>(
                                   XdgUserFolders{data(), dir / "config"}, file_system, runner)};
  }

  // Each call builds a new desktop, as a separate run of the program would. The companions are
  // left out of the services, so they take their default, WindowProgramCompanions().
  Result<std::string> Bind(const Result<std::filesystem::path>& program, FileSystem& file_system,
                           ProcessRunner& runner, const std::string& base_url) const {
    auto desktop = Desktop(file_system, runner);
    return BindArchiveType(program, desktop, {file_system, runner, base_url});
  }
};

TEST(FileAssociation, DeploysTheProgramAndBindsItWithTheDownloadedIcon) {
  Fixture fixture;
  testing::LoopbackHttpsServer server;
  server.Serve("downloads/qvlbackup.ico", "icon bytes");

  const auto answer =
      fixture.Bind(fixture.program(), RealFileSystem(), RealProcessRunner(), server.base_url());
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(*answer, "已成功将 Tidewell 部署到系统并绑定为默认程序！");
  EXPECT_EQ(ReadFileBytes(fixture.deployed()), "#!/bin/sh\n");
  // The mode is set on the temporary file before the rename, so the execute bit given by the
  // fixture has to arrive with the copy.
  EXPECT_NE(std::filesystem::status(fixture.deployed()).permissions() &
                std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  EXPECT_EQ(ReadFileBytes(fixture.icon()), "icon bytes");
  // The icon appears in the entry because the bind looks for the file on disk after the fetch and
  // passes its path on only if it is there.
  EXPECT_EQ(ReadFileBytes(fixture.entry()),
            DesktopEntryText({fixture.deployed(), fixture.icon()}, "application/x-qvl").value());

  // A new runner, so that it records the unbinding alone: the bind above used the real one, and
  // IsArchiveTypeBound only reads mimeapps.list.
  testing::FakeProcessRunner runner;
  auto desktop = fixture.Desktop(RealFileSystem(), runner);
  EXPECT_TRUE(IsArchiveTypeBound(desktop));
  EXPECT_EQ(UnbindArchiveType(desktop), "已成功取消 .qvl 文件的默认程序关联。");
  EXPECT_FALSE(IsArchiveTypeBound(desktop));
  EXPECT_FALSE(std::filesystem::exists(fixture.entry()));
  // The install folder stays as it was.
  EXPECT_EQ(ReadFileBytes(fixture.deployed()), "#!/bin/sh\n");
  EXPECT_EQ(ReadFileBytes(fixture.icon()), "icon bytes");
  EXPECT_EQ(runner.runs().size(), 2u);  // the two cache refreshes
}

// On Windows the window loads WebView2's loader from its own folder: the
// deployed copy gets it too, and a bind without it beside the program still
// deploys the program.
TEST(FileAssociation, DeploysTheProgramsCompanionsBesideIt) {
  Fixture fixture;
  testing::FakeProcessRunner offline;
  // Every process exits with 7, both the icon transfer and the cache tools. Neither outcome may
  // fail the bind.
  offline.OnRun([](const std::vector<std::string>&) -> Result<ProcessOutput> {
    return ProcessOutput{7, ""};
  });
  testing::MakeTree(fixture.program().parent_path(), {{"loader.dll", "loader bytes"}});
  // Names the companions explicitly, one present beside the program and one absent, instead of
  // relying on the platform's default list.
  const AssociationServices services{RealFileSystem(), offline, "https://v.example",
                                     {"loader.dll", "missing.dll"}};
  auto desktop = fixture.Desktop(RealFileSystem(), offline);
  const auto answer = BindArchiveType(fixture.program(), desktop, services);
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(ReadFileBytes(fixture.deployed()), "#!/bin/sh\n");
  EXPECT_EQ(ReadFileBytes(fixture.deployed().parent_path() / "loader.dll"), "loader bytes");
  EXPECT_FALSE(std::filesystem::exists(fixture.deployed().parent_path() / "missing.dll"));
}

TEST(FileAssociation, OfflineBindUsesAnEarlierIconOrTheApplicationsOwn) {
  Fixture fixture;
  testing::FakeProcessRunner offline;
  // Covers both ways a process can fail: curl starts and exits with a non-zero code, while the
  // cache tools cannot be started at all and give an Error.
  offline.OnRun([](const std::vector<std::string>& argv) -> Result<ProcessOutput> {
    if (argv[0] == "curl") return ProcessOutput{7, ""};      // could not connect
    return Error{"No such file or directory (os error 2)"};  // no cache tools either
  });
  ASSERT_TRUE(fixture.Bind(fixture.program(), RealFileSystem(), offline, "https://v.example").ok());
  EXPECT_EQ(ReadFileBytes(fixture.entry()),
            DesktopEntryText({fixture.deployed(), std::nullopt}, "application/x-qvl").value());
  // The fetch comes before registration and refresh, so curl is the first process run. It writes
  // to the ".part" name, which keeps a broken transfer away from the icon in use.
  EXPECT_EQ(offline.runs().front(),
            (std::vector<std::string>{"curl", "--fail", "-sL", "-o",
                                      fixture.icon().string() + ".part",
                                      "https://v.example/downloads/qvlbackup.ico"}));

  // Stands for an icon fetched by an earlier bind. The transfer fails again, yet the entry must
  // now name this file.
  testing::MakeTree(fixture.icon().parent_path(), {{"qvlbackup.ico", "earlier icon"}});
  ASSERT_TRUE(fixture.Bind(fixture.program(), RealFileSystem(), offline, "https://v.example").ok());
  EXPECT_EQ(ReadFileBytes(fixture.entry()),
            DesktopEntryText({fixture.deployed(), fixture.icon()}, "application/x-qvl").value());
}

// An error page or an empty answer is never taken for the icon.
TEST(FileAssociation, KeepsTheEarlierIconWhenTheServerSendsNoIcon) {
  testing::LoopbackHttpsServer server;
  server.Serve("empty/downloads/qvlbackup.ico", "");
  // The cases are stopped by different checks in FetchIcon. With --fail, curl exits non-zero on an
  // HTTP error status, so the transfer itself fails; an empty body is a successful transfer, and
  // only the check for a non-empty file rejects it.
  struct Case {
    const char* name;
    std::string base_url;
  } cases[] = {{"HTTP error status", server.base_url() + "/missing"},
               {"empty body", server.base_url() + "/empty"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, because the icon planted below would otherwise break the next
    // case's check that no icon exists.
    Fixture fixture;
    ASSERT_TRUE(
        fixture.Bind(fixture.program(), RealFileSystem(), RealProcessRunner(), c.base_url).ok());
    EXPECT_FALSE(std::filesystem::exists(fixture.icon()));
    EXPECT_EQ(ReadFileBytes(fixture.entry()),
              DesktopEntryText({fixture.deployed(), std::nullopt}, "application/x-qvl").value());

    testing::MakeTree(fixture.icon().parent_path(), {{"qvlbackup.ico", "earlier icon"}});
    ASSERT_TRUE(
        fixture.Bind(fixture.program(), RealFileSystem(), RealProcessRunner(), c.base_url).ok());
    EXPECT_EQ(ReadFileBytes(fixture.icon()), "earlier icon");
    EXPECT_EQ(ReadFileBytes(fixture.entry()),
              DesktopEntryText({fixture.deployed(), fixture.icon()}, "application/x-qvl").value());
    // Nothing of the failed transfer stays beside the icon.
    EXPECT_EQ(testing::SnapshotTree(fixture.icon().parent_path()).size(), 2u);
  }
}

TEST(FileAssociation, BindingFromTheDeployedCopySkipsTheCopy) {
  Fixture fixture;
  testing::FakeProcessRunner runner;
  // Injects no failure here; it is used to count how often the program is opened for reading.
  FaultyFileSystem file_system;
  // The deployed file has to exist first, both as the target of the link and for the comparison of
  // file identity.
  ASSERT_TRUE(fixture.Bind(fixture.program(), file_system, runner, "https://v.example").ok());
  EXPECT_EQ(file_system.Attempts(FileOperation::kOpenForReading, "build/tidewell"), 1);

  // Copying a file onto itself would fail (or empty it); the copy is skipped
  // for the same path and for another name of the same file.
  std::filesystem::create_symlink(fixture.deployed(), fixture.dir / "link");
  // The first path equals the deployed one as text. The link differs as text and is recognised
  // only by std::filesystem::equivalent, which follows it to the same file.
  for (const auto& running : {fixture.deployed(), fixture.dir / "link"}) {
    SCOPED_TRACE(running.string());
    const auto answer = fixture.Bind(running, file_system, runner, "https://v.example");
    ASSERT_TRUE(answer.ok()) << answer.message();
    EXPECT_EQ(file_system.Attempts(FileOperation::kOpenForReading, "build/tidewell"), 1);
    EXPECT_EQ(ReadFileBytes(fixture.deployed()), "#!/bin/sh\n");
  }
}

// A bind killed while copying leaves its temporary copy of the program (tens
// of megabytes) beside the deployed one: the next bind removes it, but never
// one that a bind still running is writing.
TEST(FileAssociation, RemovesTheTemporaryFilesOfInterruptedBinds) {
  Fixture fixture;
  testing::FakeProcessRunner runner;
  const std::filesystem::path install = fixture.deployed().parent_path();
  // Both names have the exact shape that is removed: 5 characters of ".qvl-", 16 lowercase
  // hexadecimal digits and 4 of ".tmp", 25 in all. Content plays no part, so an empty file goes
  // too.
  const std::vector<testing::FileSpec> leftovers = {{".qvl-0123456789abcdef.tmp", "half a program"},
                                   {".qvl-fedcba9876543210.tmp", ""}};
  // Each is a near miss that must survive. The first two have the wrong length (9 and 14
  // characters instead of 25), the third has the right length but uppercase digits, and the last
  // has a matching name in a subfolder, which the scan does not enter.
  const std::vector<testing::FileSpec> users_files = {{"notes.tmp", "mine"},
                                     {".qvl-draft.tmp", "mine"},
                                     {".qvl-0123456789ABCDEF.tmp", "mine"},
                                     {"sub/.qvl-0123456789abcdef.tmp", "mine"}};
  testing::MakeTree(install, leftovers);
  testing::MakeTree(install, users_files);
  // And the staged copy of a killed self-update of the deployed program.
  const std::filesystem::path staged = StagedProgramPath(fixture.deployed());
  testing::MakeTree(install, {{PathToUtf8(staged.filename()), "half a new version"}});
  // The file was created just now, so its time is moved to one minute past kStagedProgramAge to
  // make it count as stale.
  std::filesystem::last_write_time(staged, std::filesystem::file_time_type::clock::now() -
                                               kStagedProgramAge - std::chrono::minutes(1));

  ASSERT_TRUE(fixture.Bind(fixture.program(), RealFileSystem(), runner, "").ok());
  EXPECT_FALSE(std::filesystem::exists(staged));
  for (const auto& file : leftovers) EXPECT_FALSE(std::filesystem::exists(install / file.path));
  for (const auto& file : users_files) EXPECT_EQ(ReadFileBytes(install / file.path), file.content);
  // The lock file is removed when the bind ends; its name does not fit the leftover pattern, so
  // the cleanup would not catch it.
  EXPECT_FALSE(std::filesystem::exists(install / ".qvl-bind.lock"));

  // While another bind runs, this one changes nothing.
  testing::MakeTree(install, leftovers);
  // Must stay alive until the end of the test, since releasing it would let the bind below
  // proceed.
  const auto other_bind = RealFileSystem().Lock(install / ".qvl-bind.lock");
  // Both parts are checked because a lock held elsewhere is reported as a successful result with
  // an empty pointer, not as an error.
  ASSERT_TRUE(other_bind.ok() && *other_bind);
  // Different content, so a bind that wrongly went ahead would show in the deployed file.
  testing::MakeTree(fixture.dir.path(), {{"build/tidewell", "#!/bin/sh\n# newer\n"}});
  EXPECT_EQ(fixture.Bind(fixture.program(), RealFileSystem(), runner, "").message(),
            "复制引擎本体失败: 另一个绑定操作正在进行，请稍后再试");
  for (const auto& file : leftovers) EXPECT_EQ(ReadFileBytes(install / file.path), file.content);
  EXPECT_EQ(ReadFileBytes(fixture.deployed()), "#!/bin/sh\n");
}

TEST(FileAssociation, ReportsEachBindFailureWithItsMessage) {
  testing::FakeProcessRunner runner;
  {
    // The user's folders unknown.
    Result<UserDesktop> desktop = Error{"无法获取系统 LOCALAPPDATA 目录"};
    // The program path is never used: the desktop's error is returned first, unchanged and without
    // a prefix.
    const auto answer =
        BindArchiveType(std::filesystem::path("/x"), desktop, {RealFileSystem(), runner, ""});
    EXPECT_EQ(answer.message(), "无法获取系统 LOCALAPPDATA 目录");
    EXPECT_FALSE(IsArchiveTypeBound(desktop));
    EXPECT_EQ(UnbindArchiveType(desktop), "已成功取消 .qvl 文件的默认程序关联。");
  }
  {
    // A file where the install folder belongs.
    Fixture fixture;
    // Creating the folder fails because a plain file already has its name.
    testing::MakeTree(fixture.data(), {{"Quorvel SketchUp Tidewell", "x"}});
    EXPECT_EQ(fixture.Bind(fixture.program(), RealFileSystem(), runner, "").message(),
              "创建专属目录失败: Not a directory (os error 20)");
  }
  {
    Fixture fixture;
    // The install folder is created before this error is looked at, so it remains after the failed
    // bind.
    const Result<std::filesystem::path> unknown = Error{"No such file or directory (os error 2)"};
    EXPECT_EQ(fixture.Bind(unknown, RealFileSystem(), runner, "").message(),
              "获取当前路径失败: No such file or directory (os error 2)");
  }
  {
    // A failed copy keeps the copy deployed earlier and leaves no partial file.
    Fixture fixture;
    ASSERT_TRUE(fixture.Bind(fixture.program(), RealFileSystem(), runner, "").ok());
    testing::MakeTree(fixture.dir.path(), {{"build/tidewell", "#!/bin/sh\n# newer\n"}});
    FaultyFileSystem file_system;
    // Matches the temporary file in the install folder, so reading the program works and the first
    // write of the copy fails.
    file_system.FailOn(FileOperation::kWrite, "Quorvel SketchUp Tidewell/.qvl-",
                       "No space left on device (os error 28)");
    EXPECT_EQ(fixture.Bind(fixture.program(), file_system, runner, "").message(),
              "复制引擎本体失败: No space left on device (os error 28)");
    EXPECT_EQ(ReadFileBytes(fixture.deployed()), "#!/bin/sh\n");
    // Only the program deployed earlier is left: the uncommitted replacement and the lock file are
    // both gone, and the bind stopped before fetching an icon.
    EXPECT_EQ(testing::SnapshotTree(fixture.deployed().parent_path()).size(), 1u);
  }
}

}  // namespace
}  // namespace tidewell
