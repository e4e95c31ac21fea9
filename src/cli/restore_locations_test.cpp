// tidewell-cli restoring into what a user's disk really holds, run as the
// real program: a templates location of the user's own gains the archive's
// files and loses nothing, a location that cannot be served stops the
// restore before it changes anything, and an old file no one may delete
// never blocks a later restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <thread>

#include "base/json.h"
#include "base/path_text.h"
#include "platform/process.h"
#include "support/cli_program.h"
#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::SketchUpFixture;
using testing::SnapshotTree;
using Tree = std::vector<std::pair<std::string, std::string>>;

// 2025 to back up from; 2024, whose templates location is chosen by each
// test, to restore into; a home folder with documents in it.
class CliRestoreLocations : public ::testing::Test {
 protected:
  CliRestoreLocations() {
    fixture_.AddVersion("2025");
    fixture_.AddRoamingFiles("2025", {{"Plugins/p.rb", "p"},
                                      {"Templates/plan.skp", "archived plan"},
                                      {"Templates/sub/deep.skp", "deep"},
                                      {"Styles/line.style", "line"}});
    fixture_.AddVersion("2024");
    fixture_.AddRoamingFiles("2024", {{"Templates/default.skp", "default"}});
    testing::MakeTree(home_.path(),
                      {{"Documents/SketchUp/Projects/2023/villa.skp", std::string("\0\x01villa", 7)},
                       {"Documents/SketchUp/Projects/2023/old/house.skp", "house"},
                       {"Documents/plan.skp", "the user's own plan"},
                       {"Documents/important.docx", "docx"},
                       {"Documents/sub/notes.txt", "notes"},
                       {"Drawings/sub", "a file where the archive has a folder"}});
  }

  void SetUp() override {
    TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
    const CliRun run = Run({"backup", "--version", "2025", "--desc", "全部", "all.qvl"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  CliRun Run(const std::vector<std::string>& arguments) { return RunCli(work_.path(), arguments); }

  void UseTemplatesLocation(const std::filesystem::path& templates,
                            const std::string& version = "2024") {
    Json preferences;
    preferences["This Computer Only"]["File Locations"]["Templates"] = PathToUtf8(templates);
    testing::MakeTree(fixture_.Local(version), {{"PrivatePreferences.json", preferences.dump()}});
  }

  SketchUpFixture fixture_;
  SketchUpFixture::EnvironmentScope environment_ = fixture_.UseAsEnvironment();
  testing::ScopedTempDir home_;
  testing::ScopedEnvironmentVariable home_variable_{"HOME", PathToUtf8(home_.path())};
  testing::ScopedTempDir work_;
};

TEST_F(CliRestoreLocations, DocumentsGainTheTemplatesAndKeepEveryOtherFileByteForByte) {
  const std::filesystem::path documents = home_ / "Documents";
  UseTemplatesLocation(documents);
  const Tree before = SnapshotTree(documents);

  const CliRun dry = Run({"restore", "all.qvl", "--version", "2024", "--dry-run", "--json"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  std::map<std::string, std::string> planned;
  const Json plan = ParseJson(dry.out).value();
  for (const Json& folder : plan["folders"]) {
    if (folder["target"] != PathToUtf8(documents)) continue;
    for (const Json& change : folder["changes"]) planned[change["path"]] = change["kind"];
  }
  EXPECT_EQ(planned, (std::map<std::string, std::string>{{"plan.skp", "replaced"},
                                                         {"sub/deep.skp", "added"}}));

  const CliRun run = Run({"restore", "all.qvl", "--version", "2024", "--no-safety-backup"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Tree expected = before;
  for (auto& [path, content] : expected) {
    if (path == "plan.skp") content = "archived plan";
  }
  expected.push_back({"sub/deep.skp", "deep"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SnapshotTree(documents), expected);
  std::vector<std::string> names = testing::FolderNames(home_.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Documents", "Drawings"}));
  // SketchUp's own templates folder was not the target.
  EXPECT_EQ(SnapshotTree(fixture_.Roaming("2024") / "Templates"), (Tree{{"default.skp", "default"}}));
}

TEST_F(CliRestoreLocations, ALocationThatCannotBeServedChangesNothing) {
  struct Case {
    std::string name;
    std::filesystem::path templates;
    std::string message_part;
  } cases[] = {
      {"a file", home_ / "Documents" / "important.docx", "important.docx 不是文件夹"},
      {"the home folder", home_.path(), "包含您的主文件夹"},
      {"a file where a restored folder goes", home_ / "Drawings", "Drawings/sub 是一个文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseTemplatesLocation(c.templates);
    const Tree home_before = SnapshotTree(home_.path());
    const Tree data_before = SnapshotTree(fixture_.dir().path());
    for (const bool dry : {true, false}) {
      std::vector<std::string> arguments = {"restore", "all.qvl", "--version", "2024",
                                            "--no-safety-backup"};
      if (dry) arguments.push_back("--dry-run");
      const CliRun run = Run(arguments);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
    }
    EXPECT_EQ(SnapshotTree(home_.path()), home_before);
    EXPECT_EQ(SnapshotTree(fixture_.dir().path()), data_before);
  }
}

// Two versions whose templates location is one folder, restored at the same
// time over and over: each restore either runs alone on that folder or stops
// at once, and no file of the user's is ever lost.
TEST_F(CliRestoreLocations, VersionsSharingATemplatesFolderNeverRestoreIntoItAtOnce) {
  fixture_.AddVersion("2023");
  const std::filesystem::path shared = home_ / "Shared";
  testing::MakeTree(shared, {{"mine.skp", "mine"}, {"plan.skp", "the user's own plan"}});
  UseTemplatesLocation(shared, "2024");
  UseTemplatesLocation(shared, "2023");
  const Tree restored = {{"mine.skp", "mine"},
                         {"plan.skp", "archived plan"},
                         {"sub/", ""},
                         {"sub/deep.skp", "deep"}};
  int stopped = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    CliRun answers[2];
    {
      std::jthread other([&] {
        answers[1] = Run({"restore", "all.qvl", "--version", "2023", "--no-safety-backup",
                          "--parts", "env"});
      });
      answers[0] =
          Run({"restore", "all.qvl", "--version", "2024", "--no-safety-backup", "--parts", "env"});
    }
    for (const CliRun& answer : answers) {
      if (answer.exit_code == 0) continue;
      ++stopped;
      EXPECT_NE(answer.err.find("另一个恢复正在写入文件夹 " + PathToUtf8(shared)), std::string::npos)
          << answer.err;
    }
    EXPECT_EQ(SnapshotTree(shared), restored);
    std::vector<std::string> names = testing::FolderNames(home_.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Documents", "Drawings", "Shared"}));
  }
  std::cout << stopped << " of 40 restores met the other one\n";
}

// Takes the immutable flag off everything below a folder when it goes, so
// the temporary folders can be removed whatever the test saw.
class ImmutableFlagsRemoved {
 public:
  explicit ImmutableFlagsRemoved(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~ImmutableFlagsRemoved() { (void)RealProcessRunner().Run({"chattr", "-R", "-i", folder_.string()}); }

 private:
  std::filesystem::path folder_;
};

// Immutable files cannot be deleted by root either: the real program meets a
// clean-up that fails after the commit.
TEST_F(CliRestoreLocations, AnUndeletableOldFileNeverBlocksTheNextRestore) {
  fixture_.AddRoamingFiles("2024", {{"Plugins/stuck.rb", "stuck"}});
  const std::filesystem::path roaming = fixture_.Roaming("2024");
  ImmutableFlagsRemoved flags_removed(fixture_.dir().path());
  auto made = RealProcessRunner().Run({"chattr", "+i", (roaming / "Plugins" / "stuck.rb").string()});
  std::error_code refused;
  if (!made.ok() || made->exit_code != 0 ||
      std::filesystem::remove(roaming / "Plugins" / "stuck.rb", refused)) {
    GTEST_SKIP() << "this file system keeps no immutable files";
  }
  const std::filesystem::path left = roaming / "Plugins_qvlbak_temp_1";
  // No restore history: the old Plugins is deleted, as far as it can be.
  testing::MakeTree(fixture_.localappdata() / "SketchUp",
           {{"qvl_settings.json", R"({"restore_history_per_version":0})"}});
  const std::vector<std::string> restore = {"restore", "all.qvl", "--version", "2024",
                                            "--no-safety-backup", "--parts", "plugins"};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const CliRun answer = Run(restore);
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    // The answer first; the old folder is deleted after it, as far as it can be.
    EXPECT_EQ(answer.out, "环境部署完毕\n上次恢复留下的旧文件夹仍未能删除（其中可能有文件被其他程序"
                          "打开或不允许删除），下次恢复时会再清理: " + PathToUtf8(left) + "。\n");
    EXPECT_EQ(ReadFileBytes(left / "stuck.rb"), "stuck");
    EXPECT_FALSE(std::filesystem::exists(roaming / "Plugins_qvlbak_temp"));
    EXPECT_EQ(SnapshotTree(roaming / "Plugins"), (Tree{{"p.rb", "p"}}));
    const CliRun dry = Run({"restore", "all.qvl", "--version", "2024", "--dry-run"});
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
  }

  ASSERT_EQ(RealProcessRunner().Run({"chattr", "-i", (left / "stuck.rb").string()})->exit_code, 0);
  const CliRun answer = Run(restore);
  ASSERT_EQ(answer.exit_code, 0) << answer.err;
  EXPECT_EQ(answer.out, "环境部署完毕\n");
  for (const auto& [path, content] : SnapshotTree(fixture_.dir().path())) {
    EXPECT_EQ(path.find("qvlbak"), std::string::npos) << path;
    EXPECT_EQ(path.find("qvl_restore"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace tidewell
