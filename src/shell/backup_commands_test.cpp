/*
 * Checks the create_backup command through the command table: FindCommand for its declaration,
 * Dispatch for whole calls. The dispatching tests build a fixture holding version 2024, fill a
 * CommandContext and compare the answer's exact text. FaultyFileSystem, set in the context, makes
 * one operation fail at one path; the tests that use it first run a backup without the fault, so
 * that the later failure can be put down to it.
 */
#include <gtest/gtest.h>

#include "base/path_text.h"
#include "shell/command_table.h"
#include "support/faulty_file_system.h"
#include "support/sketchup_fixture.h"
#include "support/zip_inspection.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ScopedTempDir;
using testing::SketchUpFixture;

// A complete call with all three parts switched on. A test that needs a bad value overwrites just
// that key, so nothing else can be the cause of a refusal.
Json BackupArguments(const std::filesystem::path& output) {
  return Json{{"suVersion", "2024"},
              {"backupPlugins", true},
              {"backupShortcuts", true},
              {"backupEnv", true},
              {"desc", "d"},
              {"outputPath", PathToUtf8(output)},
              {"creatorVersion", "0.5.7"},
              {"useCompression", true},
              {"pluginsCount", 1},
              {"shortcutsCount", 0},
              {"envCount", 0}};
}

TEST(BackupCommands, CreateBackupRunsInTheBackgroundWithItsArgumentsInOrder) {
  const Command* command = FindCommand("create_backup");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->thread, CommandThread::kBackground);
  std::vector<std::string_view> keys;
  for (const ArgumentSyntax& argument : command->arguments) keys.push_back(argument.key);
  // Pins the order as well as the names: the three switches come from kPartSwitches, the rest from
  // the literals in BackupCommands.
  EXPECT_EQ(keys,
            (std::vector<std::string_view>{
                "suVersion", "backupPlugins", "backupShortcuts", "backupEnv", "desc", "outputPath",
                "creatorVersion", "useCompression", "pluginsCount", "shortcutsCount", "envCount"}));
}

TEST(BackupCommands, RefusesBadCountsBeforeAnyFileExists) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  const auto environment = fixture.UseAsEnvironment();
  ScopedTempDir out;
  CommandContext context;
  // Three ways to miss a non-negative whole number: a fraction, a negative number and a numeral
  // sent as text.
  for (const Json& bad : {Json(2.5), Json(-1), Json("3")}) {
    SCOPED_TRACE(bad.dump());
    Json arguments = BackupArguments(out / "b.qvl");
    arguments["pluginsCount"] = bad;
    const CommandAnswer answer = Dispatch("create_backup", arguments, context);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "命令 create_backup 的参数 pluginsCount 类型错误: 应为非负整数");
    // The folder is still empty, so the refusal came before any output was begun.
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  }
}

TEST(BackupCommands, CreateBackupWritesThroughTheContextsFileSystem) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  fixture.AddRoamingFiles("2024", {{"Plugins/tool.rb", "t"}});
  const auto environment = fixture.UseAsEnvironment();
  ScopedTempDir out;
  FaultyFileSystem file_system;
  CommandContext context;
  context.file_system = &file_system;

  CommandAnswer answer = Dispatch("create_backup", BackupArguments(out / "b.qvl"), context);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "备份创建成功！");
  EXPECT_EQ(testing::InspectZip(out / "b.qvl").Names().back(), "Plugins/tool.rb");

  // Everything but this fault stays as in the call above, the output path included.
  file_system.FailOn(FileOperation::kRead, "Plugins/tool.rb");
  answer = Dispatch("create_backup", BackupArguments(out / "b.qvl"), context);
  EXPECT_FALSE(answer.ok);
  // The page shows which file stopped the backup.
  EXPECT_EQ(answer.value, "无法读取文件 " + PathToUtf8(fixture.Roaming("2024") / "Plugins" / "tool.rb") +
                              ": " + testing::kInjectedErrorText);
}

// The locations come from the context, read through its file system: no
// environment variable points at the fixture here. A folder the backup
// cannot list fails it by name instead of being left out.
TEST(BackupCommands, WorksOnTheContextsLocationsAndFailsNamingAFolderItCannotList) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  fixture.AddRoamingFiles("2024", {{"Plugins/tool.rb", "t"}, {"Plugins/tool/core.rb", "c"}});
  const testing::ScopedEnvironmentVariable no_appdata("APPDATA", std::nullopt);
  ScopedTempDir out;
  FaultyFileSystem file_system;
  CommandContext context;
  context.file_system = &file_system;
  int asked = 0;
  // Stands in for the usual lookup: it hands out the fixture's folders, counts how often it is
  // asked and checks that the caller passes the context's own file system.
  context.find_locations = [&](FileSystem& given) {
    ++asked;
    EXPECT_EQ(&given, &file_system);
    return SketchUpLocations(fixture.appdata(), fixture.localappdata(), given);
  };

  CommandAnswer answer = Dispatch("create_backup", BackupArguments(out / "b.qvl"), context);
  EXPECT_TRUE(answer.ok) << answer.value;
  // Checked before detect_su_versions is dispatched, because that call uses the same context and
  // may ask again.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Dispatch("detect_su_versions", Json::object(), context).value, Json({"2024"}));

  file_system.FailOn(FileOperation::kListFolder, "Plugins/tool");
  // A new output name is needed here: b.qvl exists since the first backup, so only c.qvl can show
  // that a failed one leaves no archive behind.
  answer = Dispatch("create_backup", BackupArguments(out / "c.qvl"), context);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "无法读取文件夹 " + PathToUtf8(fixture.Roaming("2024") / "Plugins" / "tool") +
                              ": " + testing::kInjectedErrorText);
  EXPECT_FALSE(std::filesystem::exists(out / "c.qvl"));
}

}  // namespace
}  // namespace tidewell
