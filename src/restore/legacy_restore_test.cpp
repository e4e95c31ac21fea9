/*
 * Runs legacy restores against a throwaway SketchUp installation and compares whole folder trees
 * before and after. LegacyTarget sets up the installation, the archive and the private temporary
 * folder, and its Restore goes through ExecuteRestore, so recognising the archive's kind is tested
 * too. The download is either real curl against a local HTTPS server or FakeCurl, which writes the
 * package itself. Failure tests inject errors or swap the archive midway and expect the tree to be
 * exactly what it was.
 */
#include "restore/legacy_restore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <functional>

#include "base/json.h"
#include "base/path_text.h"
#include "restore/environment_restore.h"
#include "support/faulty_file_system.h"
#include "support/file_attributes.h"
#include "support/loopback_https_server.h"
#include "support/restore_swapped_archive.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"
#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;
using testing::SketchUpFixture;
using testing::SnapshotTree;
using testing::ZipEntrySpec;
using Tree = std::vector<std::pair<std::string, std::string>>;

constexpr char kVersion[] = "2025";
// The messages are spelled out here instead of shared with the code, so that a change in wording
// shows up as a failing test.
constexpr char kDownloadFailed[] =
    "联网下载最新版 Quorvel Manager 失败，请检查网络连接 (下载超时)。";
constexpr char kDone[] = "旧版环境升级并部署完毕！";
// The print options and the timestamp must survive a shortcut restore. The trailing comma makes
// the file readable only to a lenient parser.
constexpr char kTargetShared[] =
    R"({"Windows Only":{"Settings":{"Num_Shortcuts":0},"PrintOptions":{"p":1}},"timestamp":7,})";

// Two entries, both.rb and Quorvel_Manager/main.rb, also exist in the package and must lose to it.
// The Templates entry must never reach the target, and the shortcut document ends in a trailing
// comma that strict JSON forbids.
std::vector<ZipEntrySpec> LegacyArchive() {
  return {
      {"metadata.json", R"({"manager_version":"1.0","includes_shortcuts":true})"},
      {"Plugins/legacy.rb", "legacy"},
      {"Plugins/both.rb", "from the archive"},
      {"Plugins/Quorvel_Manager/main.rb", "old main", testing::kDeflate},
      {"data/a/b.json", "{\"saved\":1}"},
      {"shortcuts_settings.json", R"({"Num_Shortcuts":1,"Shortcut_1":"Edit/Make Group",})"},
      {"Templates/ignored.skp", "never restored"},
  };
}

// Mixes stored and compressed files, a folder entry and a name that climbs out of its folder. That
// last one must come out as "outside.rb" within Plugins.
std::string PackageBytes() {
  return testing::ZipBytes({{"Quorvel_Manager.rb", "loader"},
                            {"Quorvel_Manager/", ""},
                            {"Quorvel_Manager/main.rb", "new main", testing::kDeflate},
                            {"both.rb", "from the package"},
                            {"../../outside.rb", "kept inside"}});
}

// The Plugins folder after a successful legacy restore of the archive above.
const Tree kRestoredPlugins = {
    {"Quorvel_Manager.rb", "loader"},
    {"Quorvel_Manager/", ""},
    {"Quorvel_Manager/data/", ""},
    {"Quorvel_Manager/data/a/", ""},
    {"Quorvel_Manager/data/a/b.json", "{\"saved\":1}"},
    {"Quorvel_Manager/main.rb", "new main"},
    {"both.rb", "from the package"},
    {"legacy.rb", "legacy"},
    {"outside.rb", "kept inside"},
};

// Stands in for curl: records the command line and, when told to succeed,
// writes the package where "-o" says.
class FakeCurl final : public ProcessRunner {
 public:
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    // Recorded before anything else, so failing runs count as calls too.
    calls.push_back(argv);
    // With a zero exit code but no package the run reports success and leaves no file, which is
    // how a test gets past the download and fails at opening the package.
    if (exit_code == 0 && package) {
      // The stream is a temporary, closed at the end of this statement, so the file is complete
      // before the caller opens it.
      std::ofstream(testing::DownloadTarget(argv), std::ios::binary) << *package;
    }
    return ProcessOutput{exit_code, ""};
  }
  Status StartDetached(const std::vector<std::string>&) override { return Error{"unused"}; }

  // Both can be changed by a test before the restore: reset the package to leave no file, or set a
  // nonzero exit code to fail the transfer.
  std::optional<std::string> package = PackageBytes();
  int exit_code = 0;
  std::vector<std::vector<std::string>> calls;
};

// A SketchUp installation with one old plugin and one template, plus the archive to restore onto
// it. The archive and the temporary folder live outside the installation, so neither shows up in
// Everything(). While the object lives, the private temporary folder is redirected through an
// environment variable.
class LegacyTarget {
 public:
  LegacyTarget()
      : temp_(std::make_unique<ScopedTempDir>()),
        runtime_(testing::PrivateTempVariable(), PathToUtf8(temp_->path())) {
    sketchup_.AddVersion(kVersion, kTargetShared, "{}");
    // The old plugin must be gone after a successful restore and back after a failed one; the
    // template must stay in either case.
    sketchup_.AddRoamingFiles(kVersion, {{"Plugins/old.rb", "old"}, {"Templates/t.skp", "t"}});
    testing::WriteZip(archive(), LegacyArchive());
  }

  std::filesystem::path archive() const { return archive_dir_ / "legacy.qvl"; }
  std::filesystem::path Roaming() const { return sketchup_.Roaming(kVersion); }
  std::filesystem::path SharedFile() const { return Roaming() / "SharedPreferences.json"; }
  // Has to match the name the restore gives its download in the private temporary folder, or the
  // checks for a removed or kept package would look in the wrong place.
  std::filesystem::path Package() const { return temp_->path() / "Quorvel_Manager_latest.zip"; }
  // Covers the whole installation, not just Plugins, so a set-aside folder left beside it would
  // also break a comparison.
  Tree Everything() const { return SnapshotTree(sketchup_.dir().path()); }
  SketchUpFixture& sketchup() { return sketchup_; }

  Result<std::string> Restore(FileSystem& file_system, ProcessRunner& runner,
                              const std::string& base_url, bool plugins = true,
                              bool shortcuts = true, bool environment = true,
                              ProgressListener* progress = nullptr) {
    // The services are references to the caller's objects, which is how a test puts a faulty file
    // system or a fake runner in place.
    RestoreServices services{file_system, runner, base_url};
    return ExecuteRestore({archive(), kVersion, {plugins, shortcuts, environment}, progress},
                          sketchup_.locations(), services);
  }

 private:
  SketchUpFixture sketchup_;
  ScopedTempDir archive_dir_;
  std::unique_ptr<ScopedTempDir> temp_;  // the private temporary folder
  // Declared after temp_, because its value is that folder's path. Members are destroyed in
  // reverse order, so the variable is put back before the folder goes.
  ScopedEnvironmentVariable runtime_;
};

TEST(LegacyRestore, OverDownloadsFromALocalHttpsServer) {
  std::string gone_server;
  {
    testing::LoopbackHttpsServer server;  // trusted through CURL_CA_BUNDLE while it lives
    // The served name ends in .rbz while the download is saved under a .zip name.
    server.Serve("downloads/Quorvel_Manager_latest.rbz", PackageBytes());
    {
      SCOPED_TRACE("package served: archive plugins overlaid, data and shortcuts in");
      LegacyTarget target;
      auto answer = target.Restore(RealFileSystem(), RealProcessRunner(), server.base_url());
      ASSERT_TRUE(answer.ok()) << answer.message();
      EXPECT_EQ(*answer, kDone);
      EXPECT_EQ(SnapshotTree(target.Roaming() / "Plugins"), kRestoredPlugins);
      // The set-aside folder and the downloaded package are both gone once the restore has
      // succeeded.
      EXPECT_FALSE(std::filesystem::exists(target.Roaming() / "Plugins_qvlbak_temp"));
      EXPECT_FALSE(std::filesystem::exists(target.Package()));
      EXPECT_EQ(SnapshotTree(target.Roaming() / "Templates"), (Tree{{"t.skp", "t"}}));
      // Only the shortcut settings differ from the starting file: the print options and the
      // timestamp are carried over, and the trailing comma is gone.
      EXPECT_EQ(testing::ReadFileBytes(target.SharedFile()),
                CanonicalJsonText(Json::parse(
                    R"({"Windows Only":{"PrintOptions":{"p":1},"Settings":{"Num_Shortcuts":1,)"
                    R"("Shortcut_1":"Edit/Make Group"}},"timestamp":7})")));
    }
    {
      SCOPED_TRACE("an error page instead of the package: everything rolled back");
      LegacyTarget target;
      const Tree before = target.Everything();
      // curl is called without an option that makes HTTP errors fail, so the error page is saved
      // as the package. By the time it is refused, the archive's plugins have been written, so
      // this case exercises a real rollback.
      auto answer =
          target.Restore(RealFileSystem(), RealProcessRunner(), server.base_url() + "/gone");
      EXPECT_EQ(answer.message(), "解析安装包失败: Not a zip archive");
      EXPECT_EQ(target.Everything(), before);
      EXPECT_TRUE(std::filesystem::exists(target.Package()));  // kept for a look
    }
    {
      SCOPED_TRACE("the server's certificate not trusted: nothing touched");
      // Replaces the bundle that trusts the local server until the end of this block. The transfer
      // itself then fails, before any folder is touched.
      ScopedEnvironmentVariable system_roots_only("CURL_CA_BUNDLE",
                                                  "/etc/ssl/certs/ca-certificates.crt");
      LegacyTarget target;
      const Tree before = target.Everything();
      auto answer = target.Restore(RealFileSystem(), RealProcessRunner(), server.base_url());
      EXPECT_EQ(answer.message(), kDownloadFailed);
      EXPECT_EQ(target.Everything(), before);
    }
    // Kept beyond the server's lifetime, so that the last case addresses a port where the server
    // no longer runs.
    gone_server = server.base_url();
  }
  {
    SCOPED_TRACE("no server any more: nothing touched");
    LegacyTarget target;
    const Tree before = target.Everything();
    auto answer = target.Restore(RealFileSystem(), RealProcessRunner(), gone_server);
    EXPECT_EQ(answer.message(), kDownloadFailed);
    EXPECT_EQ(target.Everything(), before);
  }
}

TEST(LegacyRestore, DownloadsWithTheExactCurlCommandLine) {
  LegacyTarget target;
  FakeCurl curl;
  ASSERT_EQ(target.Restore(RealFileSystem(), curl, "https://vendor.example").value(), kDone);
  // Comparing the full list proves a single call as well as its arguments. Redirects may only lead
  // to HTTPS, the transfer is limited to 60 seconds, and the output path is the package in the
  // private temporary folder.
  EXPECT_EQ(curl.calls, (std::vector<std::vector<std::string>>{
                            {"curl", "--proto-redir", "=https", "-sL", "-m", "60", "-o",
                             target.Package().string(),
                             "https://vendor.example/downloads/Quorvel_Manager_latest.rbz"}}));
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Plugins"), kRestoredPlugins);
}

TEST(LegacyRestore, ALinkedPluginsFolderStaysALinkAndKeepsSketchUpsOwnExtensions) {
  LegacyTarget target;
  const std::filesystem::path store = target.sketchup().dir() / "store";
  const std::filesystem::path plugins = target.Roaming() / "Plugins";
  // The link's target holds one plugin the restore replaces and one of SketchUp's own, which the
  // backup does not carry and which must therefore survive.
  testing::MakeTree(store, {{"old.rb", "old"}, {"su_dynamiccomponents/x.rb", "builtin"}});
  // The link can only be made once the fixture's real Plugins folder is out of its way.
  std::filesystem::remove_all(plugins);
  if (!testing::MakeFolderLink(plugins, store)) GTEST_SKIP() << "this system makes no folder links";
  FakeCurl curl;
  ASSERT_EQ(target.Restore(RealFileSystem(), curl, "https://vendor.example").value(), kDone);
  // Asks about the link itself; the default query would follow it and report a folder.
  EXPECT_EQ(RealFileSystem().KindOf(plugins, LinkHandling::kReport), EntryKind::kLink);
  Tree expected = kRestoredPlugins;
  expected.push_back({"su_dynamiccomponents/", ""});
  expected.push_back({"su_dynamiccomponents/x.rb", "builtin"});
  // Trees are compared element by element, so the additions have to stand where the snapshot lists
  // them.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SnapshotTree(store), expected);
  // Nothing lands beside the link's target.
  EXPECT_FALSE(std::filesystem::exists(store.parent_path() / "Plugins"));
}

TEST(LegacyRestore, SwitchesAndShortcutDocuments) {
  struct Case {
    std::string name;
    bool plugins, shortcuts;
    // Changes the target before the snapshot of the shared file is taken, so "unchanged" means
    // unchanged from the arranged state.
    std::function<void(LegacyTarget&)> arrange;
    bool downloads;
    std::string shared;  // the shared file afterwards; "" for unchanged
  };
  const auto archive_with = [](std::optional<std::string> shortcuts) {
    // The document is captured by value, because the returned function runs long after
    // archive_with has returned.
    return [shortcuts](LegacyTarget& t) {
      std::vector<ZipEntrySpec> entries = LegacyArchive();
      // The default document is removed first, so that nullopt really means an archive without one
      // and a given text does not become a second entry of the same name.
      std::erase_if(entries,
                    [](const ZipEntrySpec& e) { return e.name == "shortcuts_settings.json"; });
      if (shortcuts) entries.push_back({"shortcuts_settings.json", *shortcuts});
      testing::WriteZip(t.archive(), entries);
    };
  };
  const Case cases[] = {
      {"nothing asked", false, false, [](LegacyTarget&) {}, false, ""},
      {"no shortcut document", false, true, archive_with(std::nullopt), false, ""},
      {"shortcut document not JSON", false, true, archive_with("{nope"), false, ""},
      {"no SharedPreferences.json yet", false, true,
       [](LegacyTarget& t) { std::filesystem::remove(t.SharedFile()); }, false,
       R"({"Windows Only":{"Settings":{"Num_Shortcuts":1,"Shortcut_1":"Edit/Make Group"}}})"},
      {"SharedPreferences.json that is an array", false, true,
       [](LegacyTarget& t) {
         // An array has no place for settings, so the expected result starts afresh with the
         // shortcuts alone.
         testing::MakeTree(t.Roaming(), {{"SharedPreferences.json", "[1,2]"}});
       },
       false,
       R"({"Windows Only":{"Settings":{"Num_Shortcuts":1,"Shortcut_1":"Edit/Make Group"}}})"},
      {"archive with a manifest too is still legacy", true, false,
       [](LegacyTarget& t) {
         // The manifest claims there are no plugins. The expected download shows that the legacy
         // rules decide, not this claim.
         std::vector<ZipEntrySpec> entries = LegacyArchive();
         entries.push_back({"manifest.json", R"({"payload":{"has_plugins":false}})"});
         testing::WriteZip(t.archive(), entries);
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyTarget target;
    c.arrange(target);
    // One case deletes the file, and it would otherwise be read before it exists.
    const std::string shared_before = std::filesystem::exists(target.SharedFile())
                                          ? testing::ReadFileBytes(target.SharedFile())
                                          : "";
    FakeCurl curl;
    EXPECT_EQ(
        target.Restore(RealFileSystem(), curl, "https://v.example", c.plugins, c.shortcuts).value(),
        kDone);
    // A restore without plugins must not touch the network, even when it rewrites the shortcuts.
    EXPECT_EQ(curl.calls.size(), c.downloads ? 1u : 0u);
    EXPECT_EQ(SnapshotTree(target.Roaming() / "Templates"), (Tree{{"t.skp", "t"}}));
    const std::string shared_after = testing::ReadFileBytes(target.SharedFile());
    if (c.shared.empty()) {
      EXPECT_EQ(shared_after, shared_before);
    } else {
      // Parsing and printing again removes differences in layout, so only the content is compared.
      EXPECT_EQ(CompactJsonText(Json::parse(shared_after)), c.shared);
    }
  }
}

// Every failure after the download puts Plugins and SharedPreferences.json
// back as they were; failures before it touch nothing at all.
TEST(LegacyRestore, ReportsProgressOverTheArchiveAndThePackage) {
  // The totals when the first byte is written, and the last counts.
  struct Recorder : ProgressListener {
    void OnProgress(const ProgressCounts& counts) override {
      // Takes the counts at the first report that has bytes done. The totals must be complete by
      // then, not grow as the archive and the package are worked through.
      if (!working && counts.bytes_done > 0) {
        working = true;
        at_start = counts;
      }
      last = counts;
    }
    bool working = false;
    ProgressCounts at_start, last;
  } recorder;
  LegacyTarget target;
  FakeCurl curl;
  auto answer =
      target.Restore(RealFileSystem(), curl, "https://vendor.example", true, true, true, &recorder);
  // The recorder's numbers mean something only after a full run, so a failed restore ends the test
  // here.
  ASSERT_TRUE(answer.ok()) << answer.message();
  // legacy.rb, both.rb, main.rb and b.json from the archive; the package's
  // four files (its "../../outside.rb" lands inside too).
  EXPECT_EQ(recorder.at_start.entries_total, 8u);
  // The archive's files hold 6 + 16 + 8 + 11 = 41 bytes and the package's 6 + 8 + 16 + 11 = 41.
  // both.rb and main.rb count on both sides, as each is written twice.
  EXPECT_EQ(recorder.at_start.bytes_total, 82u);
  EXPECT_EQ(recorder.last.entries_done, 8u);
  EXPECT_EQ(recorder.last.bytes_done, 82u);
}

TEST(LegacyRestore, FailuresRollEverythingBack) {
  const std::string io = testing::kInjectedErrorText;
  struct Case {
    std::string name;
    std::function<void(LegacyTarget&, FaultyFileSystem&, FakeCurl&)> arrange;
    std::string message;
  };
  // Builds an arrange step that makes one kind of operation fail on paths selected by the given
  // part. Everything is captured by value, since the step runs later from the table.
  const auto fail = [](FileOperation operation, std::string part, int times = -1) {
    return [operation, part, times](LegacyTarget&, FaultyFileSystem& fs, FakeCurl&) {
      fs.FailOn(operation, part, testing::kInjectedErrorText, times);
    };
  };
  // The cases go from the download through setting aside, filling from the archive and the
  // package, and the saved data to the preferences file. The expected prefix tells which step
  // failed. An ellipsis at the start or end of a message stands for text that is not compared.
  const Case cases[] = {
      {"curl fails", [](LegacyTarget&, FaultyFileSystem&, FakeCurl& c) { c.exit_code = 28; },
       kDownloadFailed},
      {"leftover set-aside folder",
       [](LegacyTarget& t, FaultyFileSystem&, FakeCurl&) {
         // Someone's files already lie where the old folder would be set aside. The restore must
         // refuse and leave them alone, which the final tree comparison checks.
         t.sketchup().AddRoamingFiles(kVersion, {{"Plugins_qvlbak_temp/mine.rb", "mine"}});
       },
       "…Plugins_qvlbak_temp"},
      {"Plugins cannot be set aside", fail(FileOperation::kRename, "Plugins_qvlbak_temp", 1),
       "隔离旧 Plugins 文件夹失败: " + io},
      {"archive plugin cannot be created", fail(FileOperation::kCreateFile, "Plugins/legacy.rb"),
       "解压文件失败: Plugins/legacy.rb: " + io},
      {"archive plugin cannot be written", fail(FileOperation::kWrite, "Plugins/legacy.rb"),
       "写入文件失败: Plugins/legacy.rb: " + io},
      {"package missing after curl",
       [](LegacyTarget&, FaultyFileSystem&, FakeCurl& c) { c.package.reset(); },
       "无法打开安装包: " + testing::MissingFileText()},
      {"package file cannot be created",
       fail(FileOperation::kCreateFile, "Plugins/Quorvel_Manager.rb"), "创建文件失败: Quorvel_Manager.rb: " + io},
      {"package file cannot be written", fail(FileOperation::kWrite, "Plugins/Quorvel_Manager.rb"),
       "写入内容失败: Quorvel_Manager.rb: " + io},
      {"saved data cannot be created", fail(FileOperation::kCreateFile, "data/a/b.json"),
       "解压文件失败: data/a/b.json: " + io},
      {"SharedPreferences.json unreadable", fail(FileOperation::kRead, "SharedPreferences.json"),
       "读取配置失败: " + io},
      {"SharedPreferences.json not JSON",
       [](LegacyTarget& t, FaultyFileSystem&, FakeCurl&) {
         // Cut off in the middle of a value, so even the lenient parser has to give up.
         testing::MakeTree(t.Roaming(), {{"SharedPreferences.json", "{\"a\":"}});
       },
       "解析旧版配置失败: …"},
      {"SharedPreferences.json cannot be written",
       fail(FileOperation::kRename, "SharedPreferences.json", 1),
       "写入 SharedPreferences 失败: " + io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyTarget target;
    FaultyFileSystem file_system;
    FakeCurl curl;
    c.arrange(target, file_system, curl);
    // Taken after arrange, so files a case adds or damages belong to the state that must come
    // back.
    const Tree before = target.Everything();
    auto answer = target.Restore(file_system, curl, "https://v.example");
    ASSERT_FALSE(answer.ok());
    if (c.message.starts_with("…")) {
      // The ellipsis is three bytes in UTF-8, hence the 3 here and in the next branch. At the
      // start it means the rest may stand anywhere in the message, at the end that the message
      // must begin with what precedes it.
      EXPECT_NE(answer.message().find(c.message.substr(3)), std::string::npos) << answer.message();
    } else if (c.message.ends_with("…")) {
      EXPECT_TRUE(answer.message().starts_with(c.message.substr(0, c.message.size() - 3)))
          << answer.message();
    } else {
      EXPECT_EQ(answer.message(), c.message);
    }
    // Holds for failures before the first change as well as for those after files were written.
    EXPECT_EQ(target.Everything(), before);
  }
}

// The legacy restore opens the archive four times: to tell its kind, for the
// shortcut document (planned before any change), for Plugins/ and for data/.
TEST(LegacyRestore, ArchiveChangingWhileRestoringRollsBack) {
  struct Case {
    // How many opens still get the real archive before the replacement takes its place.
    int allowed;
    std::string replacement;
    std::string message;
  };
  // With one open allowed, planning the shortcuts fails and nothing has changed yet. With two, the
  // Plugins tree fails after the old folder was set aside; with three, the data tree fails when
  // the archive's plugins and the package are already in place.
  const Case cases[] = {
      {1, "gone.qvl", "无法打开档案: " + testing::MissingFileText()},
      {1, "text.qvl", "无法解析档案: Not a zip archive"},
      {2, "gone.qvl", "打开档案失败: " + testing::MissingFileText()},
      {3, "text.qvl", "解析档案失败: Not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LegacyTarget target;
    // This replacement opens but is no archive, which gives the parse message; gone.qvl is never
    // created and gives the open message.
    testing::MakeTree(target.archive().parent_path(), {{"text.qvl", "text"}});
    const Tree before = target.Everything();
    testing::SwappedArchiveFileSystem file_system(target.archive(), c.allowed,
                                                  target.archive().parent_path() / c.replacement);
    FakeCurl curl;
    // No progress listener is passed, so the extra open that counting would need does not shift
    // the numbers in the table.
    EXPECT_EQ(target.Restore(file_system, curl, "https://v.example").message(), c.message);
    EXPECT_EQ(target.Everything(), before);
  }
}

}  // namespace
}  // namespace tidewell
