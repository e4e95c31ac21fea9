// The restore screen's two commands as the page calls them.
#include <gtest/gtest.h>

#include "shell/command_table.h"
#include "support/faulty_file_system.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"

namespace tidewell {
namespace {

TEST(RestoreCommands, AreRegisteredWithTheirThreadsAndArguments) {
  const Command* inspect = FindCommand("read_backup_info");
  const Command* restore = FindCommand("execute_restore");
  ASSERT_NE(inspect, nullptr);
  ASSERT_NE(restore, nullptr);
  // The thread decides how NativeBridge answers: a kWindow command runs inside the message
  // handler, a kBackground one on the worker pool. Moving the restore to kWindow would hold up the
  // window until it finished.
  EXPECT_EQ(inspect->thread, CommandThread::kWindow);
  EXPECT_EQ(restore->thread, CommandThread::kBackground);
  std::vector<std::string_view> keys;
  for (const ArgumentSyntax& argument : restore->arguments) keys.push_back(argument.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"filePath", "suVersion", "restorePlugins",
                                                 "restoreShortcuts", "restoreEnv"}));
}

// One archive is inspected, refused and then restored, in that order, so the refusal is tested
// against folders that nothing has changed yet.
TEST(RestoreCommands, InspectAndRestoreThroughTheDispatcher) {
  testing::SketchUpFixture sketchup;
  sketchup.AddVersion("2024", "{}", "{}");
  sketchup.AddRoamingFiles("2024", {{"Plugins/old.rb", "old"}});
  const auto environment = sketchup.UseAsEnvironment();
  testing::ScopedTempDir dir;
  const std::string archive = (dir / "b.qvl").string();
  testing::WriteZip(archive, {{"manifest.json", R"({"payload":{"has_plugins":true}})"},
                              {"Plugins/new.rb", "new"}});
  CommandContext context;

  CommandAnswer info = Dispatch("read_backup_info", {{"filePath", archive}}, context);
  EXPECT_EQ(CompactJsonText(info.value),
            R"({"data":{"payload":{"has_plugins":true}},"engine":"v2"})");

  // Leaves out restoreEnv on purpose: a switch is a required argument, so a false one must still
  // be sent.
  const Json arguments = {{"filePath", archive},
                          {"suVersion", "2024"},
                          {"restorePlugins", true},
                          {"restoreShortcuts", false}};
  CommandAnswer refused = Dispatch("execute_restore", arguments, context);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "命令 execute_restore 缺少参数 restoreEnv");
  // The refusal comes before the command runs, so the old plugin is still there.
  EXPECT_TRUE(std::filesystem::exists(sketchup.Roaming("2024") / "Plugins/old.rb"));

  Json complete = arguments;
  complete["restoreEnv"] = false;
  CommandAnswer restored = Dispatch("execute_restore", complete, context);
  EXPECT_TRUE(restored.ok);
  EXPECT_EQ(restored.value, "环境部署完毕");
  // old.rb is gone: the folder is replaced by the archive's, not merged with it.
  EXPECT_EQ(testing::SnapshotTree(sketchup.Roaming("2024") / "Plugins"),
            (std::vector<std::pair<std::string, std::string>>{{"new.rb", "new"}}));
}

// The restore screen's extension list: what each carries, and before a
// version is picked no verdict; for a target, each verdict and a newer source.
TEST(RestoreCommands, ListTheArchivesExtensionsWithVerdictsForTheTarget) {
  testing::ScopedTempDir dir;
  const std::string archive = (dir / "b.qvl").string();
  // Two extensions of different kinds: plain registers a name and version and has only Ruby code,
  // native has no registration but a binary under a 3.2 folder. The manifest names 2025 as the
  // source.
  testing::WriteZip(archive,
                    {{"manifest.json", R"({"su_version":"2025","payload":{"has_plugins":true}})"},
                     {"Plugins/plain.rb", R"(e = SketchupExtension.new("平面工具", "plain/main")
e.version = "1.2")"},
                     {"Plugins/plain/main.rb", "# code"},
                     {"Plugins/native.rb", "# loader"},
                     {"Plugins/native/3.2/fast.so", "ELF"}});
  CommandContext context;

  // An empty version stands for no choice yet: the verdict keys are left out, and newer_source is
  // null although the archive names 2025.
  CommandAnswer unpicked =
      Dispatch("read_archive_extensions", {{"filePath", archive}, {"suVersion", ""}}, context);
  ASSERT_TRUE(unpicked.ok) << unpicked.value;
  EXPECT_EQ(unpicked.value["newer_source"], nullptr);
  // Each loader file and the folder of the same name count as one extension, so the four plugin
  // files give two: native at 0, plain at 1.
  ASSERT_EQ(unpicked.value["extensions"].size(), 2u);
  EXPECT_EQ(unpicked.value["extensions"][1]["display_name"], "平面工具");
  EXPECT_EQ(unpicked.value["extensions"][1]["version"], "1.2");
  EXPECT_FALSE(unpicked.value["extensions"][1].contains("fit"));

  CommandAnswer older =
      Dispatch("read_archive_extensions", {{"filePath", archive}, {"suVersion", "2021"}}, context);
  ASSERT_TRUE(older.ok) << older.value;
  EXPECT_EQ(older.value["newer_source"], "2025");
  // The binary's folder says Ruby 3.2 while 2021 embeds 2.7, hence the doubt about native; plain
  // has nothing compiled and fits.
  EXPECT_EQ(older.value["target_ruby"], "2.7");
  EXPECT_EQ(older.value["extensions"][0]["name"], "native");
  EXPECT_EQ(older.value["extensions"][0]["fit"], "may_not_load");
  EXPECT_EQ(older.value["extensions"][0]["verdict"],
            "为 Ruby 3.2 编译，SketchUp 2021 使用 Ruby 2.7：可能无法加载");
  EXPECT_EQ(older.value["extensions"][1]["fit"], "fits");

  // An archive that does not exist is an error for the whole command, not an empty list.
  CommandAnswer missing = Dispatch("read_archive_extensions",
                                   {{"filePath", (dir / "none.qvl").string()}, {"suVersion", ""}},
                                   context);
  EXPECT_FALSE(missing.ok);
}

// The page opens its locked-folder dialog on the marker; the restore itself
// words the failure without it (the command line gives advice instead).
TEST(RestoreCommands, FolderThatCannotBeSetAsideIsMarkedForThePage) {
  testing::SketchUpFixture sketchup;
  sketchup.AddVersion("2024", "{}", "{}");
  sketchup.AddRoamingFiles("2024", {{"Plugins/old.rb", "old"}});
  const auto environment = sketchup.UseAsEnvironment();
  testing::ScopedTempDir dir;
  const std::string archive = (dir / "b.qvl").string();
  testing::WriteZip(archive, {{"manifest.json", R"({"payload":{"has_plugins":true}})"},
                              {"Plugins/new.rb", "new"}});
  // Fails the rename that sets the old Plugins folder aside. Declared before the context, which
  // keeps its address, so it is destroyed after it.
  testing::FaultyFileSystem file_system;
  file_system.FailOn(testing::FileOperation::kRename, "Plugins_qvlbak_temp");
  CommandContext context;
  context.file_system = &file_system;

  CommandAnswer answer = Dispatch("execute_restore",
                                  {{"filePath", archive},
                                   {"suVersion", "2024"},
                                   {"restorePlugins", true},
                                   {"restoreShortcuts", false},
                                   {"restoreEnv", false}},
                                  context);
  EXPECT_FALSE(answer.ok);
  // The marker is put directly in front of the restore's own message, with nothing between, and
  // only for errors of kind kLocked.
  EXPECT_EQ(answer.value,
            std::string("[LOCK_ERROR]隔离旧 Plugins 文件夹失败: ") + testing::kInjectedErrorText);
  // The failed rename leaves the old folder where it was, contents included.
  EXPECT_TRUE(std::filesystem::exists(sketchup.Roaming("2024") / "Plugins/old.rb"));
}

}  // namespace
}  // namespace tidewell
